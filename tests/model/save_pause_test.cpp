// The save path of PauseOrSave: ESC then 'y' writes the current year of every
// declared variable and every bound macro series before the program ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "arrays/vector.h"
#include "base/console.h"
#include "base/pauses.h"
#include "images/vam_writer.h"
#include "images/vesk_writer.h"
#include "model/model_objects.h"
#include "store/bytes.h"
#include "store/declared_vars.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"
#include "support/kivo_run.h"

namespace {

float FloatAt(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) return -999.0f;  // cut short: no such value
  return GetF32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

// Each test starts with files on disk that hold one set of values and variables in memory that
// hold another. EXPECT_EXIT runs its statement in a child process, so the parent's variables show
// nothing of a save; the checks therefore read the files again.
class SavePauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kivo_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    layout.firstYear = 2000;
    layout.lastYear = 2002;
    VamEntrySpec e;
    e.name = "out";
    e.rows = 2;
    layout.entries.push_back(e);
    // Zeros for all three years, so an element of out that was not saved reads back as 0.
    std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy(), 0.0f);
    std::string err;
    ASSERT_TRUE(WriteVamFile(dir + "/model.vam", layout, records, &err)) << err;
    VeskBankImage bank;
    bank.baseYear = 2000;
    bank.periods = 3;
    bank.series.push_back({"pdisinc", 1, {1, 2, 3}});
    ASSERT_TRUE(WriteVeskBank(dir + "/macro", bank, &err)) << err;

    ASSERT_EQ(vamFiles[0].open(dir + "/model.vam", 0), 0);
    ASSERT_EQ(InitMat(vamFiles[0]), 0);
    ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
    ASSERT_EQ(MacroBank.open(dir + "/macro"), 0);
    SeriesTable.assign(MacroBank.count, nullptr);
    pdisinc.load("pdisinc");
    currentYear = 2001;
    // From here memory and disk differ for 2001: out is 7 and 8 against 0 and 0, pdisinc 20
    // against 2.
    out[1] = 7;
    out[2] = 8;
    pdisinc.at(2001) = 20;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  float SavedOut(int k) {
    // Entry 0, one year after 2000, element k counted from 1; the index counts floats, hence the
    // factor 4.
    return FloatAt(ReadFileText(dir + "/model.vam"),
                   layout.startpsn() + 4 * layout.valueIndex(0, 1, k));
  }
  // The last term skips the 2000 value, so this reads 2001: 2 as written by SetUp, 20 after a
  // save.
  float SavedIncome() { return FloatAt(ReadFileText(dir + "/macro.bnk"), 86 + 1 + 4 * 1); }

  std::string dir;
  VamLayout layout;
};

TEST_F(SavePauseTest, EscThenYesSavesTheYearAndTheSeries) {
  // The pattern is a regular expression matched against standard error, so the question mark is
  // escaped. In the key string the hex escape ends at 'y', which is no hex digit, leaving two
  // keys.
  EXPECT_EXIT(
      {
        ScopedConsole console("\x1by");
        PauseOrSave();
      },
      ::testing::ExitedWithCode(1), "Would you like to save vector and macro data\\?");
  EXPECT_EQ(SavedOut(1), 7.0f);
  EXPECT_EQ(SavedOut(2), 8.0f);
  EXPECT_EQ(SavedIncome(), 20.0f);
}

// The capital Y counts as another key, so the answer is case-sensitive. The exit status is 1 here
// too; only the unchanged 0 and 2 in the files show that nothing was saved.
TEST_F(SavePauseTest, EscThenAnyOtherKeySavesNothing) {
  EXPECT_EXIT(
      {
        ScopedConsole console("\x1bY");
        PauseOrSave();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(SavedOut(1), 0.0f);
  EXPECT_EQ(SavedIncome(), 2.0f);
}

}  // namespace
