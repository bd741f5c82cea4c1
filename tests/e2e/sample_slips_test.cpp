// Slips on the sample model that the run and the data tool say instead of
// passing over: a follow fix without a usable ratio, fixval outside a fix,
// fix types in capitals, macro fixes that never act and matrices given in
// part.
#include <gtest/gtest.h>

#include <string>

#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

// The tests feed small mistakes to the data tool and the model program in the fixture's folder,
// then look at the exit status and at standard error. A slip that leaves the rest of the work
// usable must give a warning and status 0, while a bare fixval must end the run with status 1. The
// follow fix goes through both programs in turn: the data tool compiles it, the model runs with
// it, and the data tool shows the stored result.
class SampleSlips : public SampleFolderTest {};

TEST_F(SampleSlips, AFollowFixWithoutAPositiveRatioIsSkippedWithItsYear) {
  // 0 * pce3 over 0 * pce3: not a number in every year.
  WriteFile(dir_, "f.txt", "pce 3 f 2025-2026 0 0 \"0 * pce3\"\n");
  // The compile accepts the fix with status 0, so the slip comes to light only when the model
  // runs.
  ASSERT_EQ(
      RunDataTool(dir_, {"fixbank", "compile", "f.txt", "hist.vam", "--output", "fixes"}).status,
      0);
  KivoRun run;
  run.args = {"kivo.cfg"};
  KivoResult r = RunKivo(dir_, run);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* year : {"2025", "2026"}) {
    EXPECT_NE(r.err.find(std::string("Cannot apply follow fix 1 (pce 3 f) in ") + year),
              std::string::npos)
        << r.err;
  }
  // A skipped fix must also leave no trace in the results: had the ratio 0/0 been applied, the
  // stored values of pce 3 from 2025 on would show as nan.
  DataToolResult shown = RunDataTool(dir_, {"vam", "show", "hist.vam", "pce:3", "--from", "2025"});
  EXPECT_EQ(shown.out.find("nan"), std::string::npos) << shown.out;
}

TEST_F(SampleSlips, FixvalOutsideAFixEndsEvalWithStatus1) {
  KivoRun run;
  run.args = {"kivo.cfg", "--eval", "fixval"};
  KivoResult r = RunKivo(dir_, run);
  EXPECT_NE(r.err.find("Error using fixval.  No fix!"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 1);
}

TEST_F(SampleSlips, TheCompilersWarnAsTheCheckDoes) {
  WriteFile(dir_, "f.txt", "pce 3 M 2025 0.5\npce 4 m 2025 0.5\n");
  DataToolResult v =
      RunDataTool(dir_, {"fixbank", "compile", "f.txt", "hist.vam", "--output", "fixes"});
  EXPECT_EQ(v.status, 0);
  // The whole of standard error is compared, so the lower case m on the second line must give no
  // warning.
  EXPECT_EQ(v.err,
            "kivo-data: warning: f.txt:1:5: M is read as a level fix; m multiplies (only lower "
            "case counts)\n");
  WriteFile(dir_, "m.txt", "invtot m 2025 1.05\ngovtot m 2025 2\ninvtot C 2025 1\n");
  DataToolResult m = RunDataTool(dir_, {"macrofix", "compile", "m.txt", "--base-year", "2010",
                                        "--periods", "26", "--output", "mfix"});
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(m.err,
            "kivo-data: warning: m.txt:2:1: the run passes no value of govtot through the macro "
            "fixes, so the fix never acts; the series that pass through them: invtot\n"
            "kivo-data: warning: m.txt:3:8: C is no macro fix type, so the run passes over it; c "
            "adds (only lower case counts)\n");
}

TEST_F(SampleSlips, AMatrixGivenInPartIsWarnedOf) {
  const std::string src = std::string(KIVO_SOURCE_DIR) + "/examples/";
  std::string csv = ReadFileText(src + "coefficients.csv");
  const size_t at = csv.find("\nAM,2010,3,");
  ASSERT_NE(at, std::string::npos);
  // The row goes together with the newline before it, and the newline after it stays, so its
  // neighbours remain separate lines. The search starts at at + 1 because from at it would find
  // the leading newline again and erase nothing.
  csv.erase(at, csv.find('\n', at + 1) - at);
  WriteFile(dir_, "c.csv", csv);
  DataToolResult r = RunDataTool(dir_, {"vam", "import", "hist.vam", "c.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kivo-data: warning: c.csv:2:1: the matrix AM has rows for 2010 but not "
                       "row 3, which keep their values (0 in a new VAM file)"),
            std::string::npos)
      << r.err;
}

}  // namespace
