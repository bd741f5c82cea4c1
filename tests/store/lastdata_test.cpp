/*
 * Checks how lastdata() takes the last year with data for declared variables from the text file
 * "lastdata", and how readYear then uses those years. Each test opens the VAM file, declares its
 * variables, writes the text file and calls lastdata(), in that order, because names are matched
 * against the declared records in matids. Those records are shared global state, as is UseData, so
 * the test that runs several cases calls InitMat before each.
 */
#include "store/lastdata.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/console.h"
#include "base/run_settings.h"
#include "store/declared_vars.h"
#include "store/vam_file.h"
#include "store/vam_fixture.h"
#include "store/vesk_date.h"
#include "store/year_transfer.h"

namespace {

using testing::ExitedWithCode;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// out and dep (vectors, out with 1 lag) and FM (a matrix) over 1990..2010.
VamLayout LastDataLayout() {
  VamLayout layout;
  layout.firstYear = 1990;
  layout.lastYear = 2010;
  layout.entries = {
      {"out", 3, 1, 1, 'v', -1, "", ""},
      {"dep", 3, 1, 0, 'v', -1, "", ""},
      {"FM", 2, 2, 0, 'm', -1, "", ""},
  };
  return layout;
}

// Turns a calendar year into the index the fixture values use: 2003 is 13.
float Value(int e, int year, int k) {
  return FixtureValue(e, year - 1990, k);
}

class LastDataTest : public OpenVamTest {
 protected:
  void SetUp() override {
    // This goes straight to TempDirTest::SetUp and then opens this file's own layout. A fatal
    // failure inside OpenVam would leave just that function, so the macro below is what stops the
    // test.
    TempDirTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenVam(LastDataLayout()));
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before lastdata() reads it. Earlier contents are replaced.
  static void WriteLastData(const std::string& text) { std::ofstream("lastdata") << text; }
};

TEST_F(LastDataTest, SetsRecordsAndTheirObjects) {
  Vector out, dep;
  Matrix lag, fm;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(lag, "out", 'y', 'n'), 0);
  ASSERT_EQ(declareVector(dep, "dep", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(fm, "FM", 'y', 'y'), 0);
  // A blank line and a name without a year are passed over without a message; spaces before the
  // name and words after the year do no harm.
  WriteLastData(
      "out 2003\n"
      "FM 2001\n"
      "\n"
      "dep\n"
      "   dep   1999 and more\n"
      "dep 2004\n"                              // a later line overwrites
      + std::string(250, ' ') + "dep 1000\n");  // past 248 characters: skipped
  ScopedConsole console;
  CaptureStdout();
  EXPECT_EQ(lastdata(), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  // Records stand in the order of declaration: out 0, lag 1, dep 2, fm 3. The year has to reach
  // both the record and the object behind it.
  EXPECT_EQ(matids[0].lastDataYear, 2003);
  EXPECT_EQ(out.lastDataYear, 2003);
  // Only the first record of a name, the vector's own, receives the year.
  EXPECT_EQ(matids[1].lastDataYear, 0);
  EXPECT_EQ(lag.lastDataYear, 0);
  EXPECT_EQ(matids[2].lastDataYear, 2004);
  EXPECT_EQ(dep.lastDataYear, 2004);
  EXPECT_EQ(matids[3].lastDataYear, 2001);
  EXPECT_EQ(fm.lastDataYear, 2001);
}

TEST_F(LastDataTest, UndeclaredNamesAndMissingDates) {
  Vector out, dep;
  ASSERT_EQ(declareVector(out, "out", 'a', 'y'), 0);
  ASSERT_EQ(declareVector(dep, "dep", 'a', 'y'), 0);
  WriteLastData("nosuch 2001\nout 2002\n");
  // One key for each of the two pauses, the first after the unknown name and the second after dep.
  ScopedConsole console("kk");
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(lastdata(), 1);
  EXPECT_EQ(GetCapturedStderr(),
            "\nTap a key to continue.  ESC to exit.\nTap a key to continue.  ESC to exit.");
  // out has the flag 'a' too but got its year, so dep alone is named.
  EXPECT_EQ(GetCapturedStdout(),
            "Cannot set Last Date for nosuch.\n"
            "dep has a read flag of 'a' but no date of last available data.\n");
}

TEST_F(LastDataTest, NothingToReportWithEveryFlagY) {
  Vector out, dep;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(dep, "dep", 'y', 'y'), 0);
  // dep gets no year here, which is no complaint because its flag is 'y', not 'a'.
  WriteLastData("out 2002\n");
  ScopedConsole console;
  CaptureStdout();
  EXPECT_EQ(lastdata(), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(console.console.output, "");
}

TEST_F(LastDataTest, MissingFile) {
  ScopedConsole console("k");
  EXPECT_EQ(lastdata(), -1);
  EXPECT_EQ(console.console.output,
            "The file lastdata was not opened.  Create this file if you are \r\n"
            " going to call the lastdata() function.\r\n");
  // The one key was used, so the message is followed by a single pause.
  EXPECT_EQ(console.console.next, 1u);
}

TEST_F(LastDataTest, RecordWithoutItsObjectEndsTheProgram) {
  Matrix fm;
  ASSERT_EQ(declareMatrix(fm, "FM", 'y', 'y'), 0);
  matids[0].matrix = nullptr;
  WriteLastData("FM 2001\n");
  // The call runs in a child process, which exits with code 1, so this process still has the null
  // pointer afterwards and must put it back while fm is alive.
  EXPECT_EXIT(lastdata(), ExitedWithCode(1), "");
  matids[0].matrix = &fm;
}

// Which years a variable is read in, by read flag and last-data year.
TEST_F(LastDataTest, ReadFlagsFollowTheLastDataYears) {
  // With 'a', a last year of 2002 allows reads up to 2002 and none in 2003. If the data ended in
  // 1995, the first year takes the values of 1999, the year before it, and later years read
  // nothing. With UseData 'n', 'a' acts like 'i'.
  struct Case {
    const char* name;
    char flag;
    char useData;
    const char* lastData;  // contents of "lastdata"
    // For each year 2000..2003: the year read, or 0 when not read.
    int readFrom[4];
  } cases[] = {
      {"every year", 'y', 'y', "", {2000, 2001, 2002, 2003}},
      {"never", 'n', 'y', "", {0, 0, 0, 0}},
      {"first year only", 'i', 'y', "", {2000, 0, 0, 0}},
      {"while data last", 'a', 'y', "dep 2002\n", {2000, 2001, 2002, 0}},
      {"data ended before the first year", 'a', 'y', "dep 1995\n", {1999, 0, 0, 0}},
      {"UseData n", 'a', 'n', "dep 2002\n", {2000, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dep of the case before is destroyed by now. A record left from it would be the first of
    // that name and would take the year meant for the new one.
    ASSERT_EQ(InitMat(vamFiles[0]), 0);
    Vector dep;
    ASSERT_EQ(declareVector(dep, "dep", c.flag, 'n'), 0);
    WriteLastData(c.lastData);
    ScopedConsole console;
    ASSERT_EQ(lastdata(), 0);
    UseData = c.useData;
    for (int i = 0; i < 4; ++i) {
      int year = 2000 + i;
      SCOPED_TRACE(year);
      // -9 marks the vector as untouched, so a year that isn't read can't pass with values left
      // from the year before.
      dep.fill(-9);
      ASSERT_EQ(readYear(static_cast<int16_t>(year)), 0);
      float expected = c.readFrom[i] ? Value(1, c.readFrom[i], 2) : -9.0f;
      EXPECT_EQ(dep[2], expected);
    }
  }
}

}  // namespace
