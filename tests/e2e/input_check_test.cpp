// kivo CONFIG --check on the sample model: clean as made, and each slip of a
// user named by file and line, all of them at once, with status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

// Runs kivo on a sample folder with planted slips and compares exit status, report text and some
// file contents with fixed expectations. A test changes an input through Edit or WriteFile, calls
// Check, and searches the output it returns. The steps share state through the files under dir_,
// so an edit must come before the Check that is to see it. Tests that try many slips in one folder
// restore or overwrite files between rows; the others leave their edits behind and count on the
// base fixture for a clean sample.
class InputCheck : public SampleFolderTest {
 protected:
  // Replaces the first `from` in `file` by `to`.
  void Edit(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = ReadFileText(dir_ + "/" + file);
    size_t at = text.find(from);
    // A missing text marks the test as failed but leaves only this function; the calling test goes
    // on with the file unedited. ASSERT macros return without a value, so Edit has to stay void.
    ASSERT_NE(at, std::string::npos) << file << ": " << from;
    text.replace(at, from.size(), to);
    WriteFile(dir_, file, text);
  }
  // The option goes after the configuration name, the order the program requires. Passing --strict
  // instead of the default makes the same call go on to a real run when the check finds no error.
  KivoResult Check(const std::string& option = "--check") {
    KivoRun run;
    run.args = {"kivo.cfg", option};
    return RunKivo(dir_, run);
  }
};

// The baseline for the other tests: the whole output is compared, so a single new warning about
// the sample fails here first and shows that the sample, not a planted slip, is the cause.
TEST_F(InputCheck, TheSampleIsCleanAndNothingIsWritten) {
  std::string before = ReadFileText(dir_ + "/hist.vam");
  KivoResult r = Check();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "kivo --check: kivo.cfg and every input it names are clean.\n");
  EXPECT_EQ(ReadFileText(dir_ + "/hist.vam"), before);
}

// One replacement and the finding it must cause. A row is an edit of a single file, so each
// finding can be traced to one slip.
struct Case {
  const char* file;
  const char* from;
  const char* to;
  const char* want;  // a line of the report
  // 1 when the slip counts as an error, 0 when the check only warns about it.
  int status;
};

TEST_F(InputCheck, EachSlipIsNamedByFileAndLine) {
  const Case cases[] = {
      {"pce.eqn", "15.4001", "15.4OO1",
       "pce.eqn:4:6: \"15.4OO1\" is read as 15.4 and 1: a letter, point or comma inside a number "
       "ends it",
       1},
      {"PCESpread.dat", "0.18", "0,18", "PCESpread.dat:2:8: \"0,18\" is read as 0 and 18", 1},
      {"PCESpread.dat", "0.55", "0.50", "PCESpread.dat: warning: the shares sum to 0.95", 0},
      {"kivo.cfg", "2019", "2021",
       "kivo.cfg:4: Forecast year 2021 is after the last data year 2019 of pce (lastdata:2)", 1},
      {"kivo.cfg", "2019", "2017",
       "kivo.cfg:4: warning: Forecast year 2017 is before the last data year 2019 of AM: the run "
       "writes model values over data years (the previous VAM file is kept as hist.vam.bak)\n",
       0},
      {"kivo.cfg", "fixes", "fixs", "kivo.cfg:7: the vector fix bank \"fixs.fin\" does not exist",
       1},
      {"kivo.cfg", "(y/n);            y", "(y/n);            x",
       "kivo.cfg:6:28: Use data \"x\" is not y or n", 1},
      {"kivo.cfg", "2035", "20355",
       "kivo.cfg:3:28: Last year \"20355\" is 5 characters wide; at most 4", 1},
      {"kivo.cfg", "2035", "2035 ",
       "kivo.cfg:3:28: Last year \"2035 \" is 5 characters wide with its trailing blanks", 1},
      {"kivo.cfg", "Forecast year;", "Forecast year ", "kivo.cfg:4: no ';' in the line", 1},
      {"kivo.cfg", "2035", "2O35", "kivo.cfg:3:28: Last year \"2O35\" is not a year", 1},
      {"kivo.cfg", "2010", "2036", "kivo.cfg:3:28: Last year 2035 is before the First year 2036",
       1},
      {"kivo.cfg", "2035", "2040",
       "kivo.cfg:3: Last year 2040 is after the years 2010 to 2035 of hist.vam", 1},
      {"kivo.cfg", "Last year;                 ", "Last year;\t",
       "kivo.cfg:3:11: a tab in the Last year value", 1},
      {"kivo.cfg", "Macro bank;                hist", "Macro bank;                none",
       "kivo.cfg:10: warning: Macro bank none: the model's 29 macro series will be missing", 0},
      {"kivo.cfg", "Draw coefficients (y/n);   n\n", "",
       "kivo.cfg:16: line 16 is missing (the file has 15)", 1},
      {"triang.iv", "3 8", "3 9", "triang.iv:2:15: sector 9 is outside the sectors 1 to 8\n", 1},
      {"triang.iv", "4 5", "4 4", "triang.iv:2:5: sector 4 comes twice", 1},
      {"sectors.ttl", "mining           e", "mining           x",
       "sectors.ttl:2:18: outfix code \"x\"", 1},
      {"lastdata", "im 2019", "imp 2019",
       "lastdata:3:1: \"imp\" is not a variable of the model; the run says \"Cannot set Last "
       "Date\" and waits for a key: correct the name or remove the line\n",
       1},
      {"import.eqn", " L ", " Q ", "is unknown; the only type is L", 1},
      {"pce.eqn", "7 3 2019", "8 3 2019",
       "pce.eqn:1:1: the header announces 8 equations, the file holds 7", 1},
      {"pce.eqn", "1 2 3", "1 2 4",
       "pce.eqn:3:5: column 4 is outside the coefficient columns 1 to 3", 1},
      {"heart.dat", "1.0268", "1.O268", "heart.dat:24:1: \"1.O268\" is not a number", 1},
      {"heart.dat", "invtot     investment: b1 capstk + b2 delGDP(t-1) + b3 delGDP(t-2)\ncoeff",
       "invtot\ncoef", "must start with \"coeff\"", 1},
      {"heart.dim", "s3", "s",
       "heart.dim:9:1: \"s\" is not a type letter followed by a coefficient count", 1},
  };
  // The rows share one folder, and each must find it clean: an error left over from an earlier row
  // would turn an expected status 0 into 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.from + " -> " + c.to);
    // The whole text is kept instead of undoing the replacement, because `to` may be empty or may
    // also occur elsewhere in the file.
    std::string original = ReadFileText(dir_ + "/" + c.file);
    Edit(c.file, c.from, c.to);
    KivoResult r = Check();
    EXPECT_EQ(r.status, c.status) << r.out;
    // A substring search, so a row may give just the telling part of a line. A row that ends in a
    // line break also fixes where the message ends.
    EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    // Reached even when a row's expectations fail, since EXPECT does not leave the loop; one
    // failing row therefore does not spoil the next.
    WriteFile(dir_, c.file, original);
  }
}

// The slips sit in four different files, so a check that stopped at the first bad file would miss
// at least three of the places.
TEST_F(InputCheck, EveryProblemIsReportedAtOnce) {
  Edit("pce.eqn", "15.4001", "15.4OO1");
  Edit("PCESpread.dat", "0.18", "0,18");
  Edit("kivo.cfg", "fixes", "fixs");
  Edit("triang.iv", "3 8", "3 9");
  KivoResult r = Check();
  EXPECT_EQ(r.status, 1);
  for (const char* place : {"pce.eqn:4:6:", "PCESpread.dat:2:8:", "kivo.cfg:7:", "triang.iv:2:15:"})
    EXPECT_NE(r.out.find(place), std::string::npos) << place << "\n" << r.out;
  // Four edits give 5 errors, so one slip can cause more than one finding. A change to how
  // follow-up errors are reported shows up in this count.
  EXPECT_NE(r.out.find("kivo --check: 5 errors, 0 warnings"), std::string::npos) << r.out;
}

TEST_F(InputCheck, CrLfLinesAreRead) {
  std::string cfg;
  // Puts a carriage return before each line feed and copies other characters as they are. If the
  // carriage return were kept as part of a value, the year 2035 would become five characters wide
  // and be refused like 20355 in the table above.
  for (char c : File("kivo.cfg")) cfg += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteFile(dir_, "kivo.cfg", cfg);
  KivoResult r = Check();
  EXPECT_EQ(r.status, 0) << r.out;
}

// The model needs 29 macro series and the new bank holds two of them, gdp and pcetot, which leaves
// the 27 errors expected at the end.
TEST_F(InputCheck, SeriesMissingFromTheMacroBankAreNamed) {
  WriteFile(dir_, "few.csv", "year,gdp,pcetot\n2010,1,2\n");
  // 26 periods from 2010 run to 2035, the same years as hist.vam, so the bank's range causes no
  // finding of its own. The CSV fills only 2010, and the exact count shows that empty later years
  // are not reported either.
  DataToolResult made = RunDataTool(
      dir_, {"bank", "create", "few", "--base-year", "2010", "--periods", "26", "few.csv"});
  // Without the bank the report would be about a missing file, so the test stops here rather than
  // fail on misleading text.
  ASSERT_EQ(made.status, 0) << made.err;
  Edit("kivo.cfg", "Macro bank;                hist", "Macro bank;                few");
  KivoResult r = Check();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("few.ind: holds no series \"pdisinc\""), std::string::npos) << r.out;
  // The counterpart to the line above: a series that is in the bank must not be named. A check
  // that reported every series without looking would fail here.
  EXPECT_EQ(r.out.find("holds no series \"gdp\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kivo --check: 27 errors"), std::string::npos) << r.out;
}

TEST_F(InputCheck, FixBanksAndGroupsTheirReadersRefuseAreNamed) {
  const std::string fin = File("fixes.fin"), groups = File("groups.bin");
  // Three bytes are left, so the file exists and opens but its reader refuses it. This is a
  // different path from the missing bank fixs.fin in the table of slips.
  WriteFile(dir_, "fixes.fin", fin.substr(0, 3));
  // The explicit length keeps the zero byte. Built from the literal alone, the string would end at
  // that byte and hold one character instead of two.
  WriteFile(dir_, "groups.bin", std::string("\x05\x00", 2));
  KivoResult r = Check();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("fixes.fin: cannot be used as the vector fix bank of hist.vam"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("groups.bin: its groups cannot all be read"), std::string::npos) << r.out;
  // The check leaves them as they are.
  EXPECT_EQ(File("fixes.fin"), fin.substr(0, 3));
  EXPECT_EQ(File("groups.bin"), std::string("\x05\x00", 2));
}

TEST_F(InputCheck, TheOptimisationFileIsReadAgainstHeartDat) {
  // Names the file once for all rows; the loop below writes opt.spc anew before each check, so
  // nothing has to be restored.
  Edit("kivo.cfg", "Optimisation spec;         none", "Optimisation spec;         opt.spc");
  struct Spec {
    const char* text;
    const char* want;  // "" for clean
  };
  // A text gives the objective, then MaxParameters, then an equation name with a line of steps; a
  // line starting with # is passed over. In "0 0.5 0.1" two steps differ from zero: MaxParameters
  // 3 is larger than 2 and passes, while 2 is refused. The objective may have blanks before it and
  // words after it, as "out9 fit" is reported as out9.
  const Spec specs[] = {
      {"gdp\n3\n# investment\ninvtot\n0 0.5 0.1\n", ""},
      {"gdp\n2\ninvtot\n0 0.5 0.1\n", "opt.spc:2:1: MaxParameters 2 must be larger than the 2"},
      {"gdp\n3\ninvtt\n0 0.5 0\n", "opt.spc:3:1: \"invtt\" is not the name of an equation"},
      {"gdp\n3\ninvtot\n0 O.5 0\n", "opt.spc:4:3: \"O.5\" is not a step"},
      // The objective as the run resolves it: a macro series or a vector element.
      {"out3\n3\ninvtot\n0 0.5 0\n", ""},
      {"  out\n3\ninvtot\n0 0.5 0\n", ""},
      {"gpd\n3\ninvtot\n0 0.5 0\n",
       "opt.spc:1:1: the objective \"gpd\" is neither a macro series of the model nor an element "
       "of one of its vectors (such as invtot or out3); the run skips the optimisation\n"},
      {"AM3\n3\ninvtot\n0 0.5 0\n", "opt.spc:1:1: the objective \"AM3\" is neither"},
      {"out9 fit\n3\ninvtot\n0 0.5 0\n",
       "opt.spc:1:1: the objective \"out9\" names element 9 of out, which has 8 elements; the run "
       "skips the optimisation\n"},
  };
  for (const Spec& spec : specs) {
    SCOPED_TRACE(spec.text);
    WriteFile(dir_, "opt.spc", spec.text);
    KivoResult r = Check();
    // The status needs no column of its own: a row that expects a message expects status 1, a row
    // without one expects 0.
    EXPECT_EQ(r.status, *spec.want ? 1 : 0) << r.out;
    EXPECT_NE(r.out.find(spec.want), std::string::npos) << r.out;
  }
}

TEST_F(InputCheck, StrictRunsNothingWhenTheCheckFails) {
  std::string before = ReadFileText(dir_ + "/hist.vam");
  Edit("pce.eqn", "15.4001", "15.4OO1");
  KivoResult r = Check("--strict");
  EXPECT_EQ(r.status, 1);
  // The run opens its output with this line, so its absence shows that the run was never started,
  // not merely that it failed early.
  EXPECT_EQ(r.out.find("Config file:"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileText(dir_ + "/hist.vam"), before);
}

// Shows that --strict does more than check: with clean inputs the same call carries the run
// through to its closing message.
TEST_F(InputCheck, TheCleanSampleRunsUnderStrict) {
  KivoResult r = Check("--strict");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("The run has finished."), std::string::npos);
}

TEST_F(InputCheck, StrictEndsWithItsOwnStatusAfterFailureMessages) {
  // A warning lets the run start; without a macro bank every series is missing.
  Edit("kivo.cfg", "Macro bank;                hist", "Macro bank;                none");
  KivoResult r = Check("--strict");
  EXPECT_EQ(r.status, 5) << r.out;
  EXPECT_NE(r.out.find("Cannot find pdisinc in the time series bank."), std::string::npos);
  // Takes the last occurrence, then looks for the rest of the sentence from there on. The number
  // of messages between the two parts is left open, so the test does not depend on how many series
  // are missing.
  size_t last = r.out.rfind("kivo --strict: the run printed ");
  ASSERT_NE(last, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" failure messages; status 5.\n", last), std::string::npos) << r.out;
  // The plain run of the same inputs completes with 0.
  KivoRun plain;
  plain.args = {"kivo.cfg"};
  // Status 0 here shows that the 5 above comes from --strict counting the printed messages, not
  // from a run that broke off.
  EXPECT_EQ(RunKivo(dir_, plain).status, 0);
}

// A fix that the run never applies, in its vector's data years or outside the
// run's years, is a warning; one whose years reach past the data is not.
TEST_F(InputCheck, FixesInYearsTheRunNeverAppliesThemIn) {
  // The data of pce end in 2019. Fix 1 ends in 2016 and lies wholly within them; fix 2 reaches
  // 2020, one year past them, and must stay unmentioned. Fix 3 is outside the run only once the
  // last year is lowered below 2033.
  WriteFile(dir_, "f.txt",
            "pce 3 m 2015-2016 1.1 1.1\n"
            "pce 3 m 2019-2020 1.1 1.1\n"
            "im 2 m 2033 0.9\n");
  // Replaces the sample's fixes.fin, which kivo.cfg already names, so the configuration needs no
  // edit for the bank.
  ASSERT_EQ(
      RunDataTool(dir_, {"fixbank", "compile", "f.txt", "hist.vam", "--output", "fixes"}).status,
      0);
  // 2030 still lies within the years 2010 to 2035 of hist.vam, so the shorter run adds no finding
  // of its own.
  Edit("kivo.cfg", "2035", "2030");
  KivoResult r = Check();
  EXPECT_EQ(r.status, 0);
  // The full text is compared instead of searched, which also proves that fix 2 gets no line.
  // Warnings alone keep status 0 but replace the closing "are clean" line with the counts.
  EXPECT_EQ(r.out,
            "fixes.fin: warning: fix 1 (pce 3 m): its years 2015-2016 lie within the data years "
            "of pce (to 2019, lastdata:2), where the data stand and fixes do not act\n"
            "fixes.fin: warning: fix 3 (im 2 m): its years 2033-2033 are outside the run's years "
            "2010-2030, so it never acts\n"
            "kivo --check: 0 errors, 2 warnings in kivo.cfg and the inputs it names.\n");
}

// Two slips of a new user: an option before the configuration, and a start in
// another folder than the run folder. The run's own messages stand; a hint on
// standard error says what to type instead, and nothing is written.
TEST_F(InputCheck, AnOptionFirstOrAnotherFolderIsNamedWithWhatToType) {
  const std::string vam = File("hist.vam");
  const std::string elsewhere = dir_ + "/elsewhere";
  // Left empty, directly below the run folder, so the inputs are exactly one step up and the hint
  // has to say "..".
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  // A copy of the sample's text sources, without stores.
  const std::string sources = dir_ + "/sources";
  ASSERT_EQ(mkdir(sources.c_str(), 0755), 0);
  // layout.txt is the file by which the hint recognises a folder of text sources; hist.vam is left
  // out so that the run has a store to miss.
  for (const char* f : {"kivo.cfg", "layout.txt"})
    WriteFile(sources, f, ReadFileText(std::string(KIVO_SOURCE_DIR) + "/examples/" + f));
  // The folder is part of the slip: the same arguments get a different hint depending on where
  // kivo is started.
  struct Slip {
    std::string folder;
    std::vector<std::string> args;
    std::string out;  // the end of standard output
    std::string err;  // standard error
  } slips[] = {
      {dir_,
       {"--check"},
       "Cannot open --check as the configuration file.\n",
       "kivo: --check was taken as the name of the configuration file; options come after it: "
       "kivo kivo.cfg --check (kivo --help lists them)\n"},
      {elsewhere,
       {"../kivo.cfg"},
       "Cannot open hist.vam for update.",
       "\nkivo: the files a configuration names are looked for in the current folder, and "
       "hist.vam is in ..: start kivo there (cd .. && kivo kivo.cfg)\n"},
      {elsewhere,
       {"../kivo.cfg", "--check"},
       "../kivo.cfg:9: the VAM file \"hist.vam\" is not in the current folder, where kivo looks "
       "for the files the configuration names; it is in ..: start kivo there (cd .. && kivo "
       "kivo.cfg --check)\n",
       ""},
      {dir_,
       {"kivo"},
       "Cannot open kivo as the configuration file.\n",
       "kivo: there is no file kivo, but kivo.cfg is there: kivo kivo.cfg\n"},
      {sources,
       {"kivo.cfg"},
       "Cannot open hist.vam for update.",
       "\nkivo: hist.vam is not here, but layout.txt is: this is a folder of text sources; make "
       "its stores first (scripts/run_sample.sh makes a run folder of them, or kivo-data vam "
       "create)\n"},
      {elsewhere,
       {".."},
       "Cannot open .. as the configuration file.\n",
       "kivo: .. is a folder; kivo starts in the run folder and takes its configuration file: cd "
       ".. && kivo kivo.cfg\n"},
      {sources,
       {"kivo.cfg", "--check"},
       "kivo.cfg:9: the VAM file \"hist.vam\" does not exist; give the name of an existing file "
       "(kivo-data vam create makes one); this is a folder of text sources (layout.txt): "
       "scripts/run_sample.sh makes a run folder of them\n",
       ""},
      // A configuration that is not there anywhere gets no hint.
      {elsewhere, {"nosuch.cfg"}, "Cannot open nosuch.cfg as the configuration file.\n", ""},
  };
  for (const Slip& slip : slips) {
    SCOPED_TRACE(slip.args[0]);
    KivoRun run;
    run.args = slip.args;
    KivoResult r = RunKivo(slip.folder, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(slip.out), std::string::npos) << r.out;
    // Rows with one argument are not checks of a configuration, so the expected text must be the
    // very end of the output. With --check a summary may follow, and the search above is enough.
    if (slip.args.size() == 1) {  // the run's output ends with its own message
      // std::min keeps the start within the string. If the output has 10 characters and 40 are
      // expected, the start is 0 and the comparison simply fails; an unsigned 10 - 40 would wrap
      // round and make substr throw.
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), slip.out.size())), slip.out);
    }
    // Compared in full, so an unwanted hint fails as well. Some hints begin with a line break
    // because the run's message before them, "Cannot open hist.vam for update.", ends without one.
    EXPECT_EQ(r.err, slip.err);
  }
  EXPECT_EQ(File("hist.vam"), vam);
}

// Uses a temporary folder of its own instead of the sample, since neither option may need a
// configuration or any store.
TEST(KivoUsage, HelpAndVersionAnswerOnStandardOutput) {
  std::string dir = MakeTempDir();
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    KivoRun run;
    run.args = {option};
    KivoResult r = RunKivo(dir, run);
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start of the text, which makes each half a test
    // for a prefix.
    EXPECT_EQ(r.out.rfind("kivo", 0) == 0 || r.out.rfind("Usage: kivo", 0) == 0, true) << r.out;
    EXPECT_EQ(r.out.find("Cannot open"), std::string::npos);
  }
  // The help lists every exit status.
  KivoRun help;
  help.args = {"--help"};
  const std::string text = RunKivo(dir, help).out;
  // The line break and blanks around each number tie it to the start of a help line; without them,
  // the 1 would also be found inside 130 or 141.
  for (const char* status :
       {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  ",
        "\n  130, 143  ended by SIGINT or SIGTERM", "\n  141  the same for SIGPIPE"})
    EXPECT_NE(text.find(status), std::string::npos) << status;
  // A configuration file named like an option is given with its folder.
  KivoRun run;
  // The leading "./" keeps the argument from being taken as an option. The file does not exist,
  // and the error naming it proves that it was tried as a configuration.
  run.args = {"./--help"};
  KivoResult r = RunKivo(dir, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Cannot open ./--help as the configuration file."), std::string::npos)
      << r.out;
  RemoveTree(dir);
}

}  // namespace

namespace {

// Valid files written in the forms the readers allow: each passes the check.
TEST_F(InputCheck, TheFormsTheReadersAllowPass) {
  // One replacement; a form may need several, in the same file or in different ones. A local type
  // called Edit would hide the fixture's function of that name, which the loop calls.
  struct Edit1 {
    const char* file;
    const char* from;
    const char* to;
  };
  struct Form {
    const char* what;
    std::vector<Edit1> edits;
    std::string fixes;  // compiled into the vector fix bank when given
  };
  // These rows mark the near side of the errors tested above. A comma followed by a blank
  // separates two shares, while "0,18" is a slip; a forecast year of 2020 directly follows the
  // data of 2019, while 2021 leaves a gap. Respelled numbers keep their value: 0.0173e-0 is 0.0173
  // and +.07503 is 0.07503.
  const Form forms[] = {
      {"text after the header's numbers",
       {{"pce.eqn", "7 3 2019", "7 3 2019   pce equations"}},
       ""},
      {"the header over two lines", {{"import.eqn", "7 2 2019", "7 2\n2019"}}, ""},
      {"labels and words around the numbers",
       {{"pce.eqn", "1 2 3\n0.70 15.4001 0.0023 0.0173",
         "cols: 1 2 3\nrho=0.70  const 15.4001, pdisinc 0.0023 dpdis 0.0173e-0"}},
       ""},
      {"numbers over several lines, a sign and a leading point",
       {{"import.eqn", "1 2\n0.60 -1.517 0.07503", "1\n2\nrho 0.60\n-1.517\n+.07503"}},
       ""},
      {"shares separated by commas over two lines",
       {{"PCESpread.dat", "0.02 0 0.18 0.03 0.01 0.16 0.05 0.55",
         "0.02, 0, 0.18, 0.03,\n0.01, 0.16, 0.05, 0.55"}},
       ""},
      {"words between the sectors of the order",
       {{"triang.iv", "1 4 5 2 6 7 3 8", "first: 1 4 5 2 6 7 3 then 8"}},
       ""},
      {"words after the counts of heart.dim",
       {{"heart.dim", "8\n", "8 equations\n"}, {"heart.dim", "s3", "s3 investment"}},
       ""},
      {"text after the last coefficient",
       {{"heart.dat", "1.0268 0.5 0.25", "1.0268 0.5 0.25   end of coefficients"}},
       ""},
      {"a forecast year right after the last data year",
       {{"kivo.cfg", "Forecast year;             2019", "Forecast year;             2020"}},
       ""},
      {"flags written as words",
       {{"kivo.cfg", "(y/n);            y", "(y/n);            yes"},
        {"kivo.cfg", "Draw flag 1 (y/n);         n", "Draw flag 1 (y/n);         no"}},
       ""},
      {"a macro fix bank named without a macro bank",
       {{"kivo.cfg", "Macro fix bank;            none", "Macro fix bank;            mfix"},
        {"kivo.cfg", "Macro bank;                hist", "Macro bank;                none"}},
       ""},
      {"the first argument of @cum, a name of its own",
       {},
       "pce 3 e 2025 1 \"@cum(c, invtot[2], 0.2)\"\npce 4 e 2025 1 \"@peak(p, pce4)\"\n"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    std::vector<std::pair<std::string, std::string>> originals;
    for (const Edit1& e : f.edits) {
      // Saved before each edit, so for a second edit of the same file the saved text already
      // contains the first.
      originals.emplace_back(e.file, ReadFileText(dir_ + "/" + e.file));
      Edit(e.file, e.from, e.to);
    }
    const std::string bank = ReadFileText(dir_ + "/fixes.fin");
    if (!f.fixes.empty()) {
      WriteFile(dir_, "f.txt", f.fixes);
      ASSERT_EQ(RunDataTool(dir_, {"fixbank", "compile", "f.txt", "hist.vam", "--output", "fixes"})
                    .status,
                0);
    }
    KivoResult r = Check();
    EXPECT_EQ(r.status, 0) << r.out;
    // Only warnings about fixes are ruled out. Others may appear, as in the row that sets the
    // macro bank to none.
    EXPECT_EQ(r.out.find(": warning: fix"), std::string::npos) << r.out;
    // Restores in reverse, so the text saved first is written last. For heart.dim, edited twice,
    // the second copy still holds "8 equations"; writing it last would leave that edit for the
    // next form.
    for (auto it = originals.rbegin(); it != originals.rend(); ++it)
      WriteFile(dir_, it->first, it->second);
    WriteFile(dir_, "fixes.fin", bank);
  }
}

}  // namespace
