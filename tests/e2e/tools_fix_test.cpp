// End-to-end tests of kivo-data's fix compilers and listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/data_tool_run.h"
#include "support/kivo_run.h"

namespace {

// Every test starts with a fresh folder holding m.vam for 2000 to 2003. Compiling vector fixes
// writes two files, a .fin file and the values in the vector fix of m.vam, so the tests compare
// both. The macro fix tests ignore m.vam and work on banks instead.
class FixTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    // The vector fix has 4 elements and each compiled fix takes one, so this file has room for
    // four fixes. The refusal tests depend on that limit and on the 3 sectors of pce.
    WriteFile(dir_, "layout.txt",
              "years 2000 2003\n"
              "pce 3 1 0 v\n"
              "AM  3 3 0 m\n"
              "fix 4 1 0 v\n");
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // its VAM file.
    ASSERT_EQ(Run({"vam", "create", "m.vam", "layout.txt"}).status, 0);
  }
  void TearDown() override { RemoveTree(dir_); }
  DataToolResult Run(const std::vector<std::string>& args) { return RunDataTool(dir_, args); }
  std::string Read(const std::string& name) const { return ReadFileText(dir_ + "/" + name); }
  std::string dir_;
};

// The three lines cover a single sector over two years, a group with an option, and an equation
// with a quoted expression. The dash stands for a missing value. They are spelt just as the
// listing prints them, which lets the test compare the listing with this text.
const char kFixes[] =
    "pce 2 m 2001-2002 1.5 -\n"
    "pce goods c 2003 4 options=s\n"
    "pce 1 e 2000 7 \"pce1 * 2\"\n";

TEST_F(FixTool, VectorFixesCompileListAndCompileAgainToTheSameFiles) {
  WriteFile(dir_, "f.txt", kFixes);
  ASSERT_EQ(Run({"fixbank", "compile", "f.txt", "m.vam"}).status, 0);
  std::string fin = Read("f.fin"), vam = Read("m.vam");
  DataToolResult listed = Run({"fixbank", "list", "f.fin", "m.vam"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The two heading lines start with a hash sign and are skipped as comments when the listing is
  // compiled again.
  EXPECT_EQ(listed.out,
            "# Vector fixes of f.fin on m.vam.\n"
            "# VARIABLE TARGET TYPE YEARS VALUE... [options=LETTERS] [\"EXPRESSION\"]\n" +
                std::string(kFixes));
  WriteFile(dir_, "l.txt", listed.out);
  // The output name is given because it would otherwise follow the input name, as f.txt gave
  // f.fin. Compiling over existing files needs no further option here.
  ASSERT_EQ(Run({"fixbank", "compile", "l.txt", "m.vam", "--output", "f"}).status, 0);
  EXPECT_EQ(Read("f.fin"), fin);
  EXPECT_EQ(Read("m.vam"), vam);
  // Fix i's values are element i of fix in its years; the rest is missing.
  DataToolResult shown = Run({"vam", "show", "m.vam", "fix", "--decimals", "1"});
  // Fix 1 has 1.5 in 2001 and its dash in 2002 stays missing. Fix 2 has 4 in 2003 and fix 3 has 7
  // in 2000. Element 4 has no fix, so it is missing in every year.
  EXPECT_EQ(shown.out,
            "year  fix:1  fix:2  fix:3  fix:4\n"
            "2000      -      -    7.0      -\n"
            "2001    1.5      -      -      -\n"
            "2002      -      -      -      -\n"
            "2003      -    4.0      -      -\n");
}

// A valid compile comes first so that there are two real files to protect. Each case then
// overwrites only the text f.txt, and a refusal must leave f.fin and m.vam byte for byte the same.
TEST_F(FixTool, RefusedFixesLeaveEveryFileAsItWas) {
  WriteFile(dir_, "f.txt", kFixes);
  ASSERT_EQ(Run({"fixbank", "compile", "f.txt", "m.vam"}).status, 0);
  std::string fin = Read("f.fin"), vam = Read("m.vam");
  struct Case {
    std::string text;
    std::string err;
  };
  // A range that is only partly outside, such as 2003-2004, is refused as a whole. The long case
  // adds 2 fixes to the 3 of kFixes, which makes 5 for the 4 elements of fix, and its message
  // names the VAM file because no single line is at fault.
  const Case cases[] = {
      {"out 1 m 2000 1\n", "kivo-data: f.txt:1:1: m.vam has no vector named out\n"},
      {"AM 1 m 2000 1\n", "kivo-data: f.txt:1:1: AM is not a column vector of m.vam"},
      {"pce 4 m 2000 1\n", "kivo-data: f.txt:1:5: pce has the sectors 1 to 3\n"},
      {"pce 1 m 2003-2004 1 1\n", "kivo-data: f.txt:1:9: m.vam holds the years 2000-2003\n"},
      {std::string(kFixes) + "pce 1 m 2000 1\npce 1 m 2000 1\n",
       "kivo-data: m.vam: its vector fix has 4 elements but there are 5 fixes"},
      {"pce 1 m 2000\n", "kivo-data: f.txt:1:9: the years 2000 need 1 value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(dir_, "f.txt", c.text);
    DataToolResult r = Run({"fixbank", "compile", "f.txt", "m.vam"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find(c.err), 0u) << r.err;
    EXPECT_EQ(Read("f.fin"), fin);
    EXPECT_EQ(Read("m.vam"), vam);
  }
  WriteFile(dir_, "nofix.txt", "years 2000 2003\npce 3 1 0 v\n");
  ASSERT_EQ(Run({"vam", "create", "n.vam", "nofix.txt"}).status, 0);
  // The loop left its last faulty text in f.txt, so the valid fixes are written again. The error
  // can then come only from n.vam.
  WriteFile(dir_, "f.txt", kFixes);
  DataToolResult r = Run({"fixbank", "compile", "f.txt", "n.vam"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("kivo-data: n.vam has no vector named fix"), 0u) << r.err;
  // A .fin file belongs to the VAM layout it was compiled for. This one was made for the 3 entries
  // pce, AM and fix, so listing it with the single entry of n.vam is refused.
  r = Run({"fixbank", "list", "f.fin", "n.vam"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("kivo-data: f.fin: its head table has 3 entries but n.vam has 1"), 0u)
      << r.err;
}

TEST_F(FixTool, MacroFixesCompileListAndCompileAgainToTheSameFiles) {
  // The lines cover the different shapes of a macro fix: values over a range of years, a type with
  // no years at all, one with the named parameters rho and rs, and one with a quoted expression.
  const std::string text =
      "invtot m 2001-2002 1.02 1.03\n"
      "gdp k\n"
      "pcetot r rho 0.5 rs 2001\n"
      "invtot e 2003 1 \"invtot * fixval\"\n";
  WriteFile(dir_, "m.txt", text);
  // The same command runs three times, each time on what m.txt holds at that moment. A base year
  // of 2000 with 4 periods gives the years 2000 to 2003.
  const std::vector<std::string> compile = {"macrofix", "compile",   "m.txt", "--base-year",
                                            "2000",     "--periods", "4",     "--title",
                                            "Fixes",    "--output",  "mf"};
  ASSERT_EQ(Run(compile).status, 0);
  std::string bnk = Read("mf.bnk"), ind = Read("mf.ind");
  DataToolResult listed = Run({"macrofix", "list", "mf"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The first heading line repeats the options the bank was made with, because the fix lines alone
  // would not be enough to make it again.
  EXPECT_EQ(listed.out,
            "# Macro fixes of mf: --base-year 2000 --periods 4 --title \"Fixes\"\n"
            "# SERIES TYPE YEARS VALUE... [\"EXPRESSION\"]\n" +
                text);
  WriteFile(dir_, "m.txt", listed.out);
  ASSERT_EQ(Run(compile).status, 0);
  EXPECT_EQ(Read("mf.bnk"), bnk);
  EXPECT_EQ(Read("mf.ind"), ind);

  WriteFile(dir_, "m.txt", "invtot m 2003-2004 1 1\n");
  DataToolResult r = Run(compile);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kivo-data: m.txt:1:10: the bank holds the years 2000-2003\n");
  EXPECT_EQ(Read("mf.bnk"), bnk);
  EXPECT_EQ(Read("mf.ind"), ind);
  // The output name is required for macro fixes and is not derived from m.txt. The text in m.txt
  // is still the faulty one, yet the status is 2 and not 1, so the arguments are checked before
  // the file is read.
  EXPECT_EQ(Run({"macrofix", "compile", "m.txt", "--base-year", "2000", "--periods", "4"}).status,
            2);
}

// A group that the groups.bin beside the VAM file does not define is compiled
// (groups may come later) but said, with the place of the fix.
TEST_F(FixTool, AGroupThatGroupsBinLacksIsSaid) {
  WriteFile(dir_, "f.txt", "pce goods c 2001 1\npce gods c 2001 1\npce all m 2001 1\n");
  const std::vector<std::string> compile = {"fixbank", "compile", "f.txt", "m.vam"};
  DataToolResult r = Run(compile);
  EXPECT_EQ(r.status, 0);
  // Without groups.bin there is nothing to compare the names with, so even gods passes in silence.
  EXPECT_EQ(r.err, "") << "without groups.bin";
  WriteFile(dir_, "g.txt", "goods: 1-2\n");
  ASSERT_EQ(Run({"groups", "compile", "g.txt"}).status, 0);
  r = Run(compile);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "kivo-data: warning: f.txt:2:5: the group gods is not defined in groups.bin; the run "
            "skips this fix (kivo-data groups compile defines groups)\n");
  EXPECT_FALSE(Read("f.fin").empty());
  // An option that does nothing: a capital S, s on one sector.
  WriteFile(dir_, "f.txt",
            "pce goods c 2001 1 options=s\npce goods c 2001 1 options=S\n"
            "pce 2 w 2001 1 options=s\n");
  r = Run(compile);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "kivo-data: warning: f.txt:2:1: options=S: S does nothing; the one option is s, on a "
            "group fix (each member instead of the group's total)\n"
            "kivo-data: warning: f.txt:3:1: options=s: s does nothing; the one option is s, on a "
            "group fix (each member instead of the group's total)\n");
}

// A macro fix type the run does not know is compiled, but said.
TEST_F(FixTool, AnUnknownMacroFixTypeIsSaid) {
  WriteFile(dir_, "m.txt", "invtot m 2001 1.02\ngdp x 2001 5\n");
  DataToolResult r = Run(
      {"macrofix", "compile", "m.txt", "--base-year", "2000", "--periods", "4", "--output", "mf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "kivo-data: warning: m.txt:2:5: type x is not a macro fix type (cmgioskehfntwr); the "
            "run passes over this fix\n");
}

// A macro fix bank never takes the place of a bank of data series, the macro
// bank say, whose name was given to --output by mistake.
TEST_F(FixTool, MacroFixesNeverReplaceADataBank) {
  // The bank holds a series invtot, the same name the fix uses, so a matching series name must not
  // be enough to pass it off as a fix bank.
  WriteFile(dir_, "macro.csv", "year,gdp,invtot\n2000,100,20\n");
  ASSERT_EQ(
      Run({"bank", "create", "hist", "--base-year", "2000", "--periods", "4", "macro.csv"}).status,
      0);
  const std::string bnk = Read("hist.bnk"), ind = Read("hist.ind");
  WriteFile(dir_, "m.txt", "invtot m 2001 1.02\n");
  DataToolResult r = Run({"macrofix", "compile", "m.txt", "--base-year", "2000", "--periods", "4",
                          "--output", "hist"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kivo-data: hist.bnk holds series such as gdp and is not a macro fix bank; it is left "
            "as it is: give another name to --output\n");
  EXPECT_EQ(Read("hist.bnk"), bnk);
  EXPECT_EQ(Read("hist.ind"), ind);
}

// Nor does it replace a file of that name that cannot be read as a bank: the
// macro bank without its index, or another file.
TEST_F(FixTool, MacroFixesNeverReplaceAnUnreadableBank) {
  WriteFile(dir_, "macro.csv", "year,gdp,invtot\n2000,100,20\n");
  ASSERT_EQ(
      Run({"bank", "create", "hist", "--base-year", "2000", "--periods", "4", "macro.csv"}).status,
      0);
  const std::string bnk = Read("hist.bnk");
  // Removing the index leaves a .bnk file that can no longer be read as a bank. The removal is
  // asserted, since with the index in place the other refusal message would appear.
  ASSERT_EQ(std::remove((dir_ + "/hist.ind").c_str()), 0);
  WriteFile(dir_, "other.bnk", "title,of,someone's,data\n");
  WriteFile(dir_, "m.txt", "invtot m 2001 1.02\n");
  for (const auto& [name, bytes] : {std::pair{"hist", bnk}, {"other", Read("other.bnk")}}) {
    DataToolResult r = Run({"macrofix", "compile", "m.txt", "--base-year", "2000", "--periods", "4",
                            "--output", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err, "kivo-data: " + std::string(name) +
                         ".bnk is there and is not a macro fix bank; it is left as it is: give "
                         "another name to --output\n");
    EXPECT_EQ(Read(std::string(name) + ".bnk"), bytes);
    // A refused compile must not create an index either, because a new .ind file beside the old
    // .bnk file would make a pair that does not belong together.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + name + ".ind")) << name;
  }
}

}  // namespace
