// End-to-end tests of the kivo-data program.
#include <gtest/gtest.h>

#include <cstdio>

#include "images/vam_writer.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"

namespace {

// Each test gets its own temporary folder, and the program runs in it, so the bare file names in
// the arguments and the paths built by Path mean the same files. Nothing is created beyond the
// folder: a test writes its own layout and CSV files first, because the commands read them from
// there.
class DataTool : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir_); }
  DataToolResult Run(const std::vector<std::string>& args) { return RunDataTool(dir_, args); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// An entry line gives the name, the rows and then the columns, so out holds 2 values a year and AM
// 2 x 2 = 4. The letter v marks a vector and m a matrix. Tests that use this layout rely on those
// sizes and on the years 2000 to 2003 in their error texts.
const char* kLayout =
    "title \"Two sectors\"\n"
    "years 2000 2003\n"
    "out 2 1 0 v sectors\n"
    "AM  2 2 0 m sectors sectors\n";
// A vector leaves the row cell empty and puts its elements under 1 and 2, while a matrix takes one
// line for each row. Years that are left out, such as 2001 for out, become zeros. The values 1e-7
// and 0.33333334 show whether a number survives being written as text and read again.
const char* kData =
    "name,year,row,1,2\n"
    "out,2000,,10.5,20.25\n"
    "out,2003,,0.1,1e-7\n"
    "AM,2001,1,0.1,0.2\n"
    "AM,2001,2,0.33333334,0\n";

// Mistakes in the command line itself end with status 2. No input file is written beforehand, so
// these cases must be refused on the arguments alone, before x.vam or g.txt would matter.
TEST_F(DataTool, UsageErrorsExitWithStatus2) {
  // Options are tried both as two arguments and in the form --name=value. The repeated --base-year
  // has two different values and is refused instead of letting one of them win.
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{}, "usage: kivo-data COMMAND SUBCOMMAND"},
      {{"frobnicate"}, "kivo-data: unknown command 'frobnicate'"},
      {{"vam"}, "kivo-data vam create FILE LAYOUT"},
      {{"vam", "explode"}, "kivo-data: unknown subcommand 'vam explode'"},
      {{"vam", "create", "x.vam"},
       "kivo-data vam create: missing arguments\nusage: kivo-data vam create FILE LAYOUT"},
      {{"vam", "list", "a", "b"}, "kivo-data vam list: too many arguments"},
      {{"vam", "show", "x.vam", "out", "--colour"}, "kivo-data vam show: unknown option --colour"},
      {{"vam", "show", "x.vam", "out", "--from"}, "kivo-data vam show: --from needs a value"},
      {{"bank", "create", "m"}, "kivo-data bank create: --base-year is required"},
      {{"bank", "create", "m", "--base-year", "2010", "--periods", "many"},
       "kivo-data bank create: --periods must be a whole number from 1 to 5000"},
      {{"bank", "create", "m", "--base-year=2010", "--base-year=2011", "--periods=3"},
       "kivo-data bank create: --base-year given twice"},
      {{"groups", "compile", "g.txt", "--sectors", "0"},
       "kivo-data groups compile: --sectors must be a whole number from 1 to 32767"},
      {{"fixbank", "create", "fixes"}, "kivo-data fixbank create: missing arguments"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    DataToolResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    // The expected text may stand anywhere in the error output, since a usage line can follow the
    // message. Standard output has to stay empty, so that a script reading it never takes an error
    // for data.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A name given to vam show is looked up in the VAM file and also in the bank with the same stem.
// Both m.vam and m.bnk are therefore made first, and the last two cases depend on the bank being
// there.
TEST_F(DataTool, ShowArgumentsAreCheckedAgainstTheFile) {
  WriteFile(dir_, "l.txt", kLayout);
  WriteFile(dir_, "d.csv", kData);
  ASSERT_EQ(Run({"vam", "create", "m.vam", "l.txt", "d.csv"}).status, 0);
  WriteFile(dir_, "b.csv", "year,pce\n2000,5\n");
  ASSERT_EQ(Run({"bank", "create", "m", "--base-year", "2000", "--periods", "4", "b.csv"}).status,
            0);
  struct Case {
    std::vector<std::string> args;
    // The status tells two kinds of failure apart: 2 for an argument that does not fit what the
    // file holds, such as row 3 of a matrix with 2 rows, and 1 for a name that neither file has.
    int status;
    const char* err;
  } cases[] = {
      {{"AM"}, 2, "AM is a matrix: give a row (AM:1) or an element (AM:1:2)"},
      {{"AM:3"}, 2, "in AM:3: 3 is not a number from 1 to 2"},
      {{"out:1:1"}, 2, "out is a vector: give out or out:K"},
      {{"out", "--from", "1999"}, 2, "--from must be a whole number from 2000 to 2003"},
      {{"out", "--from", "2002", "--to", "2001"}, 2, "--to is before --from"},
      {{"gdp"}, 1, "kivo-data: m.vam has no entry named gdp and m.bnk no series of that name"},
      {{"pce:1"}, 2, "kivo-data vam show: pce is a series of m.bnk: give pce alone"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"vam", "show", "m.vam"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0]);
    DataToolResult r = Run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST_F(DataTool, EverySubcommandHasHelp) {
  const std::vector<std::vector<std::string>> commands = {
      {"vam", "create"}, {"vam", "import"},  {"vam", "list"},       {"vam", "show"},
      {"vam", "export"}, {"bank", "create"}, {"bank", "import"},    {"bank", "list"},
      {"bank", "show"},  {"bank", "export"}, {"fixbank", "create"}, {"groups", "compile"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c[0] + " " + c[1]);
    // Help is asked for without the arguments the command otherwise requires, and must still
    // succeed and go to standard output.
    DataToolResult r = Run({c[0], c[1], "--help"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the output begins with the usage line. The space after the subcommand makes sure the whole
    // name was printed.
    EXPECT_EQ(r.out.rfind("usage: kivo-data " + c[0] + " " + c[1] + " ", 0), 0u) << r.out;
  }
  DataToolResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("kivo-data groups compile"), std::string::npos);
}

// A create command never replaces a store that is there without --replace:
// a VAM file with solved years, a bank, a fix bank.
TEST_F(DataTool, CreateKeepsAStoreThatIsThereUnlessToldToReplaceIt) {
  WriteFile(dir_, "l.txt", kLayout);
  WriteFile(dir_, "d.csv", kData);
  ASSERT_EQ(Run({"vam", "create", "m.vam", "l.txt", "d.csv"}).status, 0);
  ASSERT_EQ(Run({"bank", "create", "b", "--base-year", "2000", "--periods", "4"}).status, 0);
  ASSERT_EQ(Run({"fixbank", "create", "f", "m.vam"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    // These are the files that must be unchanged after the refusal. The first is the one the
    // message names, so for a bank the .bnk file comes before its .ind file.
    std::vector<std::string> kept;
  };
  // The cases run in this order on the same folder. The first ends by replacing m.vam with an
  // empty file of the same layout, which the fix bank case then reads and the check after the loop
  // inspects.
  const Case cases[] = {
      {{"vam", "create", "m.vam", "l.txt"}, {"m.vam"}},
      {{"bank", "create", "b", "--base-year", "2000", "--periods", "2"}, {"b.bnk", "b.ind"}},
      {{"fixbank", "create", "f", "m.vam"}, {"f.fin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> before;
    for (const std::string& f : c.kept) before.push_back(ReadFileText(Path(f)));
    DataToolResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.kept[0] + " is there already and is left as it is; give a new name, "
                                     "or add --replace"),
              std::string::npos)
        << r.err;
    // The comparison is made inside EXPECT_TRUE, so a failure names the file without printing its
    // binary contents.
    for (size_t k = 0; k < c.kept.size(); ++k)
      EXPECT_TRUE(ReadFileText(Path(c.kept[k])) == before[k]) << c.kept[k];
    // The same command is repeated with only --replace added, which shows that the missing option
    // was the sole reason for the refusal.
    std::vector<std::string> again = c.args;
    again.push_back("--replace");
    EXPECT_EQ(Run(again).status, 0);
  }
  // The VAM file was made anew without its data.
  EXPECT_EQ(
      Run({"vam", "show", "m.vam", "out:1", "--from", "2000", "--to", "2000"}).out.find("10.5"),
      std::string::npos);
}

TEST_F(DataTool, VamCsvRoundTripIsExact) {
  WriteFile(dir_, "l.txt", kLayout);
  WriteFile(dir_, "d.csv", kData);
  ASSERT_EQ(Run({"vam", "create", "m", "l.txt", "d.csv"}).status, 0);  // ".vam" added
  DataToolResult exported = Run({"vam", "export", "m.vam", "--output", "e.csv"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The export writes every year of every entry, also those the input left out: 4 lines for out
  // and 4 x 2 = 8 for AM, with CRLF line ends. The text of a number may change, as 1e-7 becomes
  // 1e-07, but 0.33333334 keeps all its digits because fewer would read back as another float.
  EXPECT_EQ(ReadFileText(Path("e.csv")),
            "name,year,row,1,2\r\n"
            "out,2000,,10.5,20.25\r\nout,2001,,0,0\r\nout,2002,,0,0\r\nout,2003,,0.1,1e-07\r\n"
            "AM,2000,1,0,0\r\nAM,2000,2,0,0\r\nAM,2001,1,0.1,0.2\r\nAM,2001,2,0.33333334,0\r\n"
            "AM,2002,1,0,0\r\nAM,2002,2,0,0\r\nAM,2003,1,0,0\r\nAM,2003,2,0,0\r\n");
  // A second file made from the export must equal the first byte for byte, which catches any value
  // that lost precision on the way.
  ASSERT_EQ(Run({"vam", "create", "n.vam", "l.txt", "e.csv"}).status, 0);
  EXPECT_EQ(ReadFileText(Path("n.vam")), ReadFileText(Path("m.vam")));

  // A bare vector name spreads into one column for each element, and out:sum adds them: 10.5 +
  // 20.25 = 30.75. With only --to given the table starts at the first year of the file. Unlike the
  // export, the table rounds, so 0.33333334 appears as 0.333333.
  DataToolResult shown = Run({"vam", "show", "m.vam", "out", "out:sum", "AM:2:1", "--to", "2001"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "year  out:1  out:2  out:sum    AM:2:1\n"
            "2000   10.5  20.25    30.75         0\n"
            "2001      0      0        0  0.333333\n");
}

// A file the program runs on, with an entry of no rows and three values of
// the record after the entries, is one kivo-data lists, shows, exports and
// takes its export back from without changing a byte.
TEST_F(DataTool, EmptyEntriesAndSlackRecordsAreAFileLikeAnother) {
  VamLayout layout;
  layout.firstYear = 2000;
  layout.lastYear = 2001;
  layout.entries = {{"none", 0, 1, 0, 'v', -1, "", ""}, {"out", 2, 1, 0, 'v', -1, "", ""}};
  // The entries need 0 + 2 = 2 values a year, so a record of 5 leaves 3 that belong to no entry.
  // The listing counts all 5.
  layout.recordLength = 5;
  std::string err;
  // The ten values are two records of five: 1 and 2 for out in 2000, then three 7s, and the same
  // pattern with 3 and 4 for 2001. The 7s are not zero, so an import that cleared the unused
  // values would change the file.
  ASSERT_TRUE(WriteVamFile(Path("s.vam"), layout, {1, 2, 7, 7, 7, 3, 4, 7, 7, 7}, &err)) << err;
  const std::string before = ReadFileText(Path("s.vam"));

  DataToolResult listed = Run({"vam", "list", "s.vam"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("2 entries, 5 values a year"), std::string::npos) << listed.out;
  DataToolResult shown = Run({"vam", "show", "s.vam", "out"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "year  out:1  out:2\n2000      1      2\n2001      3      4\n");
  ASSERT_EQ(Run({"vam", "export", "s.vam", "--output", "e.csv"}).status, 0);
  // An entry without rows still gets a line for each year, with nothing after the year, and the
  // import below has to accept such lines.
  EXPECT_EQ(ReadFileText(Path("e.csv")),
            "name,year,row,1,2\r\nnone,2000,\r\nnone,2001,\r\nout,2000,,1,2\r\n"
            "out,2001,,3,4\r\n");
  DataToolResult imported = Run({"vam", "import", "s.vam", "e.csv"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(ReadFileText(Path("s.vam")), before);
}

TEST_F(DataTool, BankCsvRoundTripIsExact) {
  // This text is already in the form the export writes, CRLF included, so the output can be
  // compared with the input itself. An empty cell is a missing value, not zero. 7e-45 lies below
  // the smallest normal float and survives only if subnormal numbers are kept.
  const char* macro = "year,gdp,rate\r\n2010,1029.582,0.185\r\n2011,,0.33333334\r\n2012,7e-45,\r\n";
  WriteFile(dir_, "m.csv", macro);
  // The bank is created as hist.bnk and later opened as hist, so the suffix is optional. The
  // spaces at the end of the title do not appear in the listing.
  ASSERT_EQ(Run({"bank", "create", "hist.bnk", "--base-year", "2010", "--periods", "3", "--title",
                 "Macro  ", "m.csv"})
                .status,
            0);
  DataToolResult exported = Run({"bank", "export", "hist"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, macro);
  DataToolResult listed = Run({"bank", "list", "hist"});
  // The range runs from the first to the last year that has a value. The gap of gdp in 2011 does
  // not shorten it, but the missing last value of rate ends its range in 2011.
  EXPECT_EQ(listed.out,
            "hist: Macro\nbase year 2010, 3 observations per series, 2 series\n"
            "#  name  frequency  values\n"
            "1  gdp           1  2010-2012\n"
            "2  rate          1  2010-2011\n");
  // Columns follow the order of the arguments, not that of the bank. A missing value prints as a
  // dash, while the tiny 7e-45 rounds to 0.00, so the two stay distinct.
  DataToolResult shown = Run({"bank", "show", "hist", "rate", "gdp", "--decimals", "2"});
  EXPECT_EQ(shown.out,
            "year  rate      gdp\n2010  0.19  1029.58\n2011  0.33        -\n2012     -     0.00\n");
}

// A series name the bank does not hold makes a new series: said, since a
// misspelt name does the same.
TEST_F(DataTool, BankImportNamesTheSeriesItAdds) {
  WriteFile(dir_, "m.csv", "year,gdp\n2010,1\n");
  ASSERT_EQ(
      Run({"bank", "create", "hist", "--base-year", "2010", "--periods", "2", "m.csv"}).status, 0);
  WriteFile(dir_, "n.csv", "year,gdp,gpd,rate\n2011,2,3,4\n");
  DataToolResult r = Run({"bank", "import", "hist", "n.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bank import: hist had no series gpd, rate; added\n");
  // The second import of the same file finds all three series in the bank, so there is nothing to
  // report.
  r = Run({"bank", "import", "hist", "n.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // An import changes only the years in its file: gdp keeps its value for 2010, and the added
  // series are missing in that year.
  EXPECT_EQ(Run({"bank", "export", "hist"}).out, "year,gdp,gpd,rate\r\n2010,1,,\r\n2011,2,3,4\r\n");
}

TEST_F(DataTool, MalformedInputNamesThePlaceAndLeavesTheTargetAlone) {
  WriteFile(dir_, "l.txt", kLayout);
  WriteFile(dir_, "d.csv", kData);
  ASSERT_EQ(Run({"vam", "create", "m.vam", "l.txt", "d.csv"}).status, 0);
  WriteFile(dir_, "m.csv", "year,gdp\n2010,1\n");
  ASSERT_EQ(Run({"bank", "create", "b", "--base-year", "2010", "--periods", "2", "m.csv"}).status,
            0);
  const std::string vam = ReadFileText(Path("m.vam"));
  const std::string bnk = ReadFileText(Path("b.bnk"));
  const std::string ind = ReadFileText(Path("b.ind"));

  WriteFile(dir_, "bad.csv", "name,year,row,1,2\nout,2001,,1,2\nout,2002,,1,\"2\n");
  WriteFile(dir_, "bad2.csv", "name,year,row,1,2\nout,2001,,1,2\nAM,2002,,1,2\n");
  WriteFile(dir_, "badl.txt", "years 2000 2003\nout 2 one 0 v\n");
  WriteFile(dir_, "badm.csv", "year,gdp,new\n2011,3,1\n2012,4,5\n");
  // The places are line and column, both counted from 1. In bad2.csv the text AM,2002, fills
  // columns 1 to 8, so the empty row cell is at 3:9. The cases with --replace show that even
  // permission to replace does not remove the old file until the new input has been read without
  // error.
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"vam", "import", "m.vam", "d.csv", "bad.csv"},
       "kivo-data: bad.csv:3:13: unterminated quoted field\n"},
      {{"vam", "import", "m.vam", "bad2.csv"},
       "kivo-data: bad2.csv:3:9: AM is a matrix: the row must be a number from 1 to 2\n"},
      {{"vam", "create", "m.vam", "badl.txt", "--replace"},
       "kivo-data: badl.txt:2:7: columns must be a number from 1 to 32767\n"},
      {{"vam", "create", "m.vam", "l.txt", "bad2.csv", "--replace"},
       "kivo-data: bad2.csv:3:9: AM is a matrix: the row must be a number from 1 to 2\n"},
      {{"bank", "import", "b", "badm.csv"},
       "kivo-data: badm.csv:3:1: the year must lie in 2010-2011\n"},
      {{"bank", "create", "b", "--base-year", "2010", "--periods", "2", "badm.csv", "--replace"},
       "kivo-data: badm.csv:3:1: the year must lie in 2010-2011\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    DataToolResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFileText(Path("m.vam")), vam);
    EXPECT_EQ(ReadFileText(Path("b.bnk")), bnk);
    EXPECT_EQ(ReadFileText(Path("b.ind")), ind);
  }
  DataToolResult listing = Run({"vam", "list", "m.vam"});
  EXPECT_EQ(listing.out.find(".tmp"), std::string::npos);
  DataToolResult nowhere = Run({"vam", "export", "m.vam", "--output", "no/e.csv"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, "kivo-data: cannot create no/e.csv: No such file or directory\n");
}

TEST_F(DataTool, FixBankAndGroups) {
  WriteFile(dir_, "l.txt", kLayout);
  ASSERT_EQ(Run({"vam", "create", "m.vam", "l.txt"}).status, 0);
  ASSERT_EQ(Run({"fixbank", "create", "fixes", "m.vam"}).status, 0);
  // The length 8 has to be given, since the bytes begin with a zero and the string would otherwise
  // end up empty.
  EXPECT_EQ(ReadFileText(Path("fixes.fin")), std::string("\0\0\2\0\xff\xff\xff\xff", 8));
  WriteFile(dir_, "g.txt", "goods: 1-2\n");
  ASSERT_EQ(Run({"groups", "compile", "g.txt", "--sectors", "2"}).status, 0);
  EXPECT_EQ(ReadFileText(Path("groups.bin")).size(), 1206u + 4 + 4 + 6);
  // Sector 3 lies beyond the 2 sectors given, and the message points to column 8, where the range
  // begins. The groups.bin of the earlier compile must still have its 1220 bytes afterwards.
  WriteFile(dir_, "g2.txt", "goods: 1-3\n");
  DataToolResult r = Run({"groups", "compile", "g2.txt", "--sectors", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kivo-data: g2.txt:1:8: sectors are numbered from 1 to 2\n");
  EXPECT_EQ(ReadFileText(Path("groups.bin")).size(), 1206u + 14);
}

}  // namespace

namespace {

TEST_F(DataTool, PackedMatricesLiveInTheirOwnFiles) {
  // The packed line names the file that holds the values of entries of type p. PM has 2 rows and 3
  // columns, so the CSV header needs three value columns although the lines of out fill only two.
  WriteFile(dir_, "l.txt", "years 2000 2001\npacked \"pm.pm\"\nout 2 1 0 v\nPM 2 3 0 p\n");
  WriteFile(dir_, "d.csv", "name,year,row,1,2,3\nPM,2001,2,0,0.5,0\nout,2000,,1,2\n");
  ASSERT_EQ(Run({"vam", "create", "m.vam", "l.txt", "d.csv"}).status, 0);
  EXPECT_FALSE(ReadFileText(Path("pm.pm")).empty());
  DataToolResult shown = Run({"vam", "show", "m.vam", "PM:2", "out:sum"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // PM:2 picks one row and gives a column for each of its 3 elements. The sum of out is 1 + 2 = 3
  // in 2000 and 0 in 2001, where no values were given.
  EXPECT_EQ(shown.out,
            "year  PM:2:1  PM:2:2  PM:2:3  out:sum\n"
            "2000       0       0       0        3\n"
            "2001       0     0.5       0        0\n");
  WriteFile(dir_, "e.csv", "name,year,row,1,2,3\nPM,2000,1,7,0,0\n");
  // This import sets row 1 of 2000 only, and the export that follows must still show the 0.5
  // stored earlier for row 2 of 2001.
  ASSERT_EQ(Run({"vam", "import", "m.vam", "e.csv"}).status, 0);
  DataToolResult exported = Run({"vam", "export", "m.vam", "PM"});
  EXPECT_EQ(exported.out,
            "name,year,row,1,2,3\r\nPM,2000,1,7,0,0\r\nPM,2000,2,0,0,0\r\n"
            "PM,2001,1,0,0,0\r\nPM,2001,2,0,0.5,0\r\n");
  // With the packed file gone an export fails, because it needs the values, but the listing still
  // works because it does not depend on that file.
  std::remove(Path("pm.pm").c_str());
  DataToolResult missing = Run({"vam", "export", "m.vam"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open pm.pm"), std::string::npos) << missing.err;
  EXPECT_EQ(Run({"vam", "list", "m.vam"}).status, 0);
}

}  // namespace
