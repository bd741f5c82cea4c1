// The plain run checks its inputs first: a slip it would read into other
// values without a word ends it with status 6 before anything is written;
// with --lenient it runs as the files are read.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

// Plants one slip at a time in a new sample folder and follows the program through a plain run
// and, if that is refused, through a run with --fix-log and one with --lenient. The table gives
// each row a function that plants the slip, the statuses and the line expected on standard error.
// A refused run must leave the folder as it was, so names and bank contents are recorded after
// planting and before the first run. The lenient run comes last because it is allowed to write.
constexpr int kRefused = 6;

// Replaces the first `from` in dir/file by `to`.
void Edit(const std::string& dir, const std::string& file, const std::string& from,
          const std::string& to) {
  std::string text = ReadFileText(dir + "/" + file);
  size_t at = text.find(from);
  // A text that is not in the sample fails here, so a row whose slip was never planted cannot pass
  // unnoticed.
  ASSERT_NE(at, std::string::npos) << file << ": " << from;
  text.replace(at, from.size(), to);
  WriteFile(dir, file, text);
}

// Overwrites the sample's fixes.fin. The compile step must succeed even for faulty expressions
// such as "2 + * 3", so that they reach the check inside the bank.
void CompileFixes(const std::string& dir, const std::string& text) {
  WriteFile(dir, "f.txt", text);
  ASSERT_EQ(
      RunDataTool(dir, {"fixbank", "compile", "f.txt", "hist.vam", "--output", "fixes"}).status, 0);
}

// Includes hidden files and the entries "." and "..", which do no harm because two lists of the
// same folder are compared. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, so without sorting two equal folders could compare as different.
  std::sort(names.begin(), names.end());
  return names;
}

KivoResult RunIn(const std::string& dir, const std::vector<std::string>& options = {}) {
  KivoRun run;
  run.args = {"kivo.cfg"};
  // Options follow the configuration, because the program takes its first argument as that file.
  run.args.insert(run.args.end(), options.begin(), options.end());
  return RunKivo(dir, run);
}

struct Slip {
  const char* what;
  // Runs once on the new folder, before anything is recorded. It returns nothing, which the ASSERT
  // macros used in some rows require.
  std::function<void(const std::string& dir)> plant;
  int status;         // of the plain run
  const char* check;  // the check's line for it, on standard error
  // Compared only in rows where the plain run is refused; the other rows have no lenient run.
  int lenient;        // status of the run with --lenient
};

TEST(InputGate, ASlipTheRunWouldMisreadStopsItBeforeAnyWrite) {
  // Rows with kRefused would be misread silently; rows with 0 are reported by the run itself or
  // are mere warnings. The header row announces 32767 times 32767, or 1,073,676,289, coefficients,
  // about 4 GiB at four bytes each, and is the one row whose lenient run ends with 1.
  const Slip slips[] = {
      {"a letter in a coefficient",
       [](const std::string& d) { Edit(d, "pce.eqn", "0.0023", "0.0O23"); }, kRefused,
       "pce.eqn:4:14: \"0.0O23\" is read as 0.0 and 23", 0},
      {"a comma in a coefficient",
       [](const std::string& d) { Edit(d, "pce.eqn", "15.4001", "15,4001"); }, kRefused,
       "pce.eqn:4:6: \"15,4001\" is read as 15 and 4001", 0},
      {"a letter in a regression coefficient",
       [](const std::string& d) { Edit(d, "heart.dat", "1.0268", "1.O268"); }, kRefused,
       "heart.dat:24:1: \"1.O268\" is not a number", 0},
      {"a comma in a regression coefficient",
       [](const std::string& d) { Edit(d, "heart.dat", "1.0268", "1,0268"); }, kRefused,
       "heart.dat:24:1: \"1,0268\" is not a number", 0},
      {"a letter in the last year",
       [](const std::string& d) { Edit(d, "kivo.cfg", "2035", "2O35"); }, kRefused,
       "kivo.cfg:3:28: Last year \"2O35\" is not a year", 0},
      {"use data in capitals",
       [](const std::string& d) {
         Edit(d, "kivo.cfg", "(y/n);            y", "(y/n);            Y");
       },
       kRefused, "kivo.cfg:6:28: Use data \"Y\" is not y or n", 0},
      {"a forecast year two years after the last data year",
       [](const std::string& d) {
         // The data end in 2019, so a start in 2021 leaves 2020 uncovered; 2020 itself would be
         // accepted.
         Edit(d, "kivo.cfg", "Forecast year;             2019", "Forecast year;             2021");
       },
       kRefused, "the year 2020 has neither data nor equations", 0},
      {"a comma in the consumption spread",
       [](const std::string& d) { Edit(d, "PCESpread.dat", "0.18", "0,18"); }, kRefused,
       "PCESpread.dat:2:8: \"0,18\" is read as 0 and 18", 0},
      {"an empty import equation file",
       [](const std::string& d) { WriteFile(d, "import.eqn", ""); }, kRefused,
       "import.eqn:1: holds no equation", 0},
      {"a header asking for 4 GiB",
       [](const std::string& d) { Edit(d, "pce.eqn", "7 3 2019", "32767 32767 2019"); }, kRefused,
       "pce.eqn:1:1: the header announces 32767 equations of 32767 coefficient columns", 1},
      {"macro fixes on series no equation passes through them",
       [](const std::string& d) {
         Edit(d, "kivo.cfg", "Macro fix bank;            none", "Macro fix bank;            mfix");
         // Neither series passes through the macro fixes, as only invtot does, so the bank is well
         // formed and yet has no effect.
         WriteFile(d, "m.txt", "govtot m 2025 2\nextot c 2025 100\n");
         ASSERT_EQ(RunDataTool(d, {"macrofix", "compile", "m.txt", "--base-year", "2010",
                                   "--periods", "26", "--output", "mfix"})
                       .status,
                   0);
       },
       kRefused,
       "mfix.ind: macro fix 1 (govtot:m): the run passes no value of govtot through the macro "
       "fixes, so the fix never acts; the series that pass through them: invtot",
       0},
      {"an expression with two operators in a row",
       [](const std::string& d) { CompileFixes(d, "pce 3 e 2025 1 \"2 + * 3\"\n"); }, kRefused,
       "fixes.fin: fix 1 (pce 3 e): its expression \"2 + * 3\": \"*\" stands where a number", 0},
      {"an expression with an unknown function",
       [](const std::string& d) { CompileFixes(d, "pce 3 e 2025 1 \"@foo(1)\"\n"); }, kRefused,
       "fixes.fin: fix 1 (pce 3 e): its expression \"@foo(1)\": @foo is no function", 0},
      // A problem the run reports itself: it goes on as it does, the check's line a hint.
      {"an illegal outfix code",
       [](const std::string& d) {
         // Both texts have the same width, so the code stays in column 18, where the expected line
         // places it.
         Edit(d, "sectors.ttl", "mining           e", "mining           x");
       },
       0, "sectors.ttl:2:18: outfix code \"x\"", 0},
      // Warnings: the run goes on.
      {"a fix type in capitals",
       [](const std::string& d) { CompileFixes(d, "pce 3 M 2025 0.5\n"); }, 0,
       "fixes.fin: warning: fix 1 (pce 3 M): M is read as a level fix; m multiplies", 0},
      {"an unfinished expression",
       [](const std::string& d) { CompileFixes(d, "pce 3 e 2025 1 \"gdp[\"\n"); }, 0,
       "fixes.fin: warning: fix 1 (pce 3 e): its expression \"gdp[\": it is unfinished", 0},
  };
  for (const Slip& s : slips) {
    SCOPED_TRACE(s.what);
    const std::string dir = MakeTempDir();
    std::string err;
    ASSERT_TRUE(MakeSampleFolder(dir, &err)) << err;
    s.plant(dir);
    // Taken after planting, since some rows add files of their own such as f.txt or mfix.ind,
    // which must not count as written by the run.
    const std::vector<std::string> names = FolderNames(dir);
    const std::string vam = ReadFileText(dir + "/hist.vam");
    const std::string bank = ReadFileText(dir + "/hist.bnk");

    KivoResult plain = RunIn(dir);
    EXPECT_EQ(plain.status, s.status) << plain.out << plain.err;
    // A plain run puts the check's findings on standard error, unlike --check, which prints them
    // on standard output.
    EXPECT_NE(plain.err.find(s.check), std::string::npos) << plain.err;
    if (s.status == kRefused) {
      EXPECT_EQ(plain.out, "");
      EXPECT_NE(plain.err.find("kivo kivo.cfg --lenient"), std::string::npos) << plain.err;
      EXPECT_EQ(ReadFileText(dir + "/hist.vam"), vam);
      EXPECT_EQ(ReadFileText(dir + "/hist.bnk"), bank);
      // The list of names would reveal a new file such as hist.vam.bak, which the comparison of
      // the two banks cannot show.
      EXPECT_EQ(FolderNames(dir), names) << "no backup, no run record";
      // Asking for a log must not create it either: the refusal has to come before fixes.csv is
      // opened.
      EXPECT_EQ(RunIn(dir, {"--fix-log", "fixes.csv"}).status, kRefused);
      EXPECT_EQ(FolderNames(dir), names) << "no fix log";

      // Can use the same folder because the refused runs changed nothing in it.
      KivoResult lenient = RunIn(dir, {"--lenient"});
      EXPECT_EQ(lenient.status, s.lenient) << lenient.out << lenient.err;
      EXPECT_EQ(lenient.out.rfind("Config file: kivo.cfg\n", 0), 0u) << lenient.out;
      // --lenient lifts the refusal but does not silence the finding.
      EXPECT_NE(lenient.err.find(s.check), std::string::npos) << lenient.err;
    } else {
      // Printed at the end of a run, so the finding was only a hint and did not cut the run short.
      EXPECT_NE(plain.out.find("Total execution time:"), std::string::npos) << plain.out;
    }
    RemoveTree(dir);
  }
}

}  // namespace
