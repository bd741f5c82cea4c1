// The fix banks seen from expressions: fixval of a macro fix, and the groups
// of the group definitions in a csum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expr/expr_fixture.h"
#include "images/mac_fix_bank_writer.h"
#include "store/group_home.h"
#include "store/mac_fix_bank.h"
#include "store/vam_fixture.h"

namespace {

// Each test gets its own temporary directory as working directory, because the fix bank files are
// written and opened by relative name.
class FixOperandTest : public ExprTest {
 protected:
  void SetUp() override {
    ExprTest::SetUp();
    dir_ = MakeTempDir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // The fix index, the bank and the group definitions are globals that outlive a test, so they
    // are reset here. The open names a bank with no files behind it, and the capture keeps what it
    // prints out of the test log.
    macroFixIndex = -1;
    testing::internal::CaptureStdout();
    MacroFixBank.open("closed-by-teardown");
    testing::internal::GetCapturedStdout();
    GroupDefinitions.defns.clear();
    GroupDefinitions.loaded = 0;
    ASSERT_EQ(chdir("/"), 0);
    RemoveTree(dir_);
    ExprTest::TearDown();
  }
  std::string dir_;
};

TEST_F(FixOperandTest, FixvalOfAMacroFixIsAlignedFromTheBankStart) {
  MacroFixBankImage image;
  image.baseYear = 1998;
  image.periods = 8;
  image.fixes = {{"gdp", 'e', 2001, {1, 2, 3, 4, 5, 6, 7, 8}, "fixval"},
                 {"pce", 'e', 2001, {9, 9, 9, 9, 9, 9, 9, 9}, ""}};
  WriteBytes("mfix.bnk", MacroFixBankBytes(image));
  WriteBytes("mfix.ind", MacroFixIndexBytes(image));
  ASSERT_EQ(MacroFixBank.open("mfix"), 0);
  macroFixIndex = 0;
  // The bank starts in 1998 and the result with its third value, so the evaluation starts in 2000.
  // The fix's own first year, 2001, cuts nothing off.
  EXPECT_TRUE(SameSeries({3, 4, 5, 6}, Eval("fixval\n").values));
  macroFixIndex = 1;
  EXPECT_TRUE(SameSeries({18, 18, 18, 18}, Eval("2*fixval\n").values));
  // A fix the bank cannot read: the lookup goes on under the name, unknown here.
  macroFixIndex = 7;
  EvalResult r = Eval("fixval\n");
  EXPECT_NE(r.console.find("fixval can't be found."), std::string::npos);
}

TEST_F(FixOperandTest, CsumOfGroups) {
  // Series outk holds k in its first period, so a sum shows which members were taken: ":1, 4"
  // gives 8 + 9 + 4 = 21 and "1-9(:1)" gives 45 - 17 = 28.
  for (int k = 1; k <= 9; ++k) Bind("out" + std::to_string(k), {float(k), 0, 0, 0});
  GroupDefinitions.defns = {{0, 3, {1, 2, 3}, "first"}, {0, 2, {8, 9}, "last"}};
  GroupDefinitions.loaded = 2;
  struct Case {
    const char* text;
    float want;
    std::string out;
  };
  const Case cases[] = {
      {"@csum(out, :0)\n", 6, ""},
      {"@csum(out, :1, 4)\n", 21, ""},
      {"@csum(out, 1-9(:1))\n", 28, ""},
      {"@csum(out, :2, 5)\n", 5,
       "\nGroup 2 is not defined: groups.bin holds 2 groups, numbered from 0."},
      {"@csum(out, 5, :)\n", 5, "\nA : must be followed by a number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text);
    EXPECT_EQ(r.values[0], c.want);
    // Only the start of the output is compared; an empty out demands nothing of it.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
  }
}

}  // namespace
