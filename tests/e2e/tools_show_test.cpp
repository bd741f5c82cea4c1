// kivo-data's show tables: sector names and growth rates.
#include <gtest/gtest.h>

#include "support/data_tool_run.h"
#include "support/kivo_run.h"

namespace {

// All tests share a VAM file and a bank with the same stem m, which lets vam show find the series
// gdp next to the vectors. No sector titles are written here, so a test without a sectors.ttl of
// its own sees plain numbers.
class ShowTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    WriteFile(dir_, "l.txt",
              "title \"Three sectors\"\nyears 2000 2003\nout 3 1 0 v sectors\n"
              "fix 2 1 0 v fixes\nAM 3 3 0 m sectors sectors\n");
    // The values are chosen for the growth test: out:2 starts at 0, out:3 ends slightly below 0,
    // and 2003 is left out and so becomes 0 for the whole vector.
    WriteFile(dir_, "d.csv",
              "name,year,row,1,2,3\n"
              "out,2000,,10,0,4\n"
              "out,2001,,12,5,3\n"
              "out,2002,,9,5,-0.000001\n"
              "AM,2001,2,0.1,0.2,0.3\n");
    ASSERT_EQ(Run({"vam", "create", "m.vam", "l.txt", "d.csv"}).status, 0);
    WriteFile(dir_, "b.csv", "year,gdp\n2000,100\n2001,110\n2002,\n2003,99\n");
    ASSERT_EQ(Run({"bank", "create", "m", "--base-year", "2000", "--periods", "4", "b.csv"}).status,
              0);
  }
  void TearDown() override { RemoveTree(dir_); }
  DataToolResult Run(const std::vector<std::string>& args) { return RunDataTool(dir_, args); }
  std::string dir_;
};

// Columns 1-17 the short name, 18 the outfix code, then the long title.
const char* kSectors =
    "farms            e  Agriculture\n"
    "mines            e  Mining and quarrying\n"
    "                 e  Everything else\n";

TEST_F(ShowTable, SectorNamesLabelVectorsAndMatrixLines) {
  // The file sectors.ttl is found by its name alone, while other.ttl is used only when --sectors
  // names it. The third sector has no short name, so its long title becomes the label.
  WriteFile(dir_, "sectors.ttl", kSectors);
  WriteFile(dir_, "other.ttl", "a                e\nb                e\nc                e\n");
  struct Case {
    std::vector<std::string> args;
    std::string heading;
  } cases[] = {
      {{"out"}, "year  out:farms  out:mines  out:Everything else"},
      {{"out:mines", "out:3"}, "year  out:mines  out:Everything else"},
      {{"AM:mines:farms", "AM:2:3"}, "year  AM:mines:farms  AM:mines:Everything else"},
      // A vector of another length keeps its numbers.
      {{"fix"}, "year  fix:1  fix:2"},
      {{"out:2", "--sectors", "other.ttl"}, "year  out:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    std::vector<std::string> args = {"vam", "show", "m.vam", "--to", "2000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    DataToolResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the heading is compared, which is the text up to the first line break.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.heading);
  }
  DataToolResult bad = Run({"vam", "show", "m.vam", "out:metals"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("in out:metals: metals is neither a number from 1 to 3 nor the name of "
                         "a sector"),
            std::string::npos)
      << bad.err;
  // A titles file that was asked for by name must exist, and its absence gives status 1. A missing
  // sectors.ttl is no error and only leaves the elements numbered.
  DataToolResult missing = Run({"vam", "show", "m.vam", "out", "--sectors", "none.ttl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("--sectors: cannot open none.ttl"), std::string::npos) << missing.err;
}

TEST_F(ShowTable, WithoutSectorTitlesElementsAreNumbered) {
  DataToolResult r = Run({"vam", "show", "m.vam", "out", "--to", "2000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "year  out:1  out:2  out:3\n2000     10      0      4\n");
}

TEST_F(ShowTable, GrowthIsThePercentChangeFromTheYearBefore) {
  // The first year has no year before; a change from 0 or from or to a
  // missing value has none either. From 2001 on the table still takes 2000
  // as the year before.
  DataToolResult r = Run({"vam", "show", "m.vam", "out", "gdp", "--growth"});
  ASSERT_EQ(r.status, 0) << r.err;
  // For out:1 the change from 10 to 12 is 20 percent, and from 9 to 0 it is -100. The value of
  // out:3 just below 0 gives no change in 2002 or 2003. The missing gdp of 2002 blanks two years,
  // its own and the next.
  EXPECT_EQ(r.out,
            "year  out:1 %  out:2 %  out:3 %  gdp %\n"
            "2000        -        -        -      -\n"
            "2001     20.0        -    -25.0   10.0\n"
            "2002    -25.0      0.0        -      -\n"
            "2003   -100.0   -100.0        -      -\n");
  // Only 2001 is shown, but the 10 of 2000 is still read to get 12 / 10 - 1 = 20 percent. The
  // option --decimals replaces the single decimal used otherwise.
  r = Run({"vam", "show", "m.vam", "out:1", "--growth", "--from", "2001", "--to", "2001",
           "--decimals", "3"});
  EXPECT_EQ(r.out, "year  out:1 %\n2001   20.000\n");
  r = Run({"bank", "show", "m", "gdp", "--growth", "--from", "2001"});
  EXPECT_EQ(r.out, "year  gdp %\n2001   10.0\n2002      -\n2003      -\n");
}

}  // namespace

namespace {

TEST_F(ShowTable, SeriesOfOnePerSectorAreLabelledWithTheSector) {
  WriteFile(dir_, "sectors.ttl", kSectors);
  // There are as many e series as sectors, numbered 1 to 3 without a gap, whereas x and ub have
  // one number each. The heading keeps the series name and puts the sector in brackets behind it.
  WriteFile(dir_, "s.csv", "year,e1,e2,e3,x2,ub3\n2000,1,2,3,4,5\n");
  ASSERT_EQ(Run({"bank", "import", "m", "s.csv"}).status, 0);
  // e1..e3 are one series per sector; x2 and ub3 are not part of such a family.
  DataToolResult r = Run({"bank", "show", "m", "e2", "e3", "x2", "ub3", "gdp", "--to", "2000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "year  e2 (mines)  e3 (Everything else)  x2  ub3  gdp");
}

}  // namespace
