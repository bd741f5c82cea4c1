// kivo CONFIG --verify on a generated model: one comparison line per year,
// with the Gauss-Seidel solution close to the dense LU's, and the same
// results as a run without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "model/verify.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"

namespace {

TEST(VerifyRun, ComparesEveryYearAndChangesNothing) {
  if (!DenseLuAvailable())
    SKIP_OUTSIDE_CI("built without Eigen's dense LU (-DKIVO_VERIFY=ON requires it)");
  const std::string dir = MakeTempDir();
  for (const char* model : {"plain", "verified"}) {
    DataToolResult made =
        RunDataTool(dir, {"generate", model, "--sectors", "30", "--years", "9", "--seed", "3"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  KivoRun run;
  run.args = {"kivo.cfg"};
  KivoResult plain = RunKivo(dir + "/plain", run);
  run.args = {"kivo.cfg", "--verify"};
  KivoResult verified = RunKivo(dir + "/verified", run);
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_EQ(verified.status, 0) << verified.out << verified.err;

  std::istringstream lines(verified.out);
  std::string line, others;
  int year = 2000;
  while (std::getline(lines, line)) {
    if (line.rfind("Verify ", 0) != 0) {
      others += line + "\n";
      continue;
    }
    int printed = 0;
    double outputs = 1, prices = 1;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "Verify %d: dense LU against the solution: outputs %lf, prices %lf",
                          &printed, &outputs, &prices),
              3)
        << line;
    EXPECT_EQ(printed, year++);
    EXPECT_LT(outputs, 1e-4) << line;
    EXPECT_LT(prices, 1e-5) << line;
  }
  EXPECT_EQ(year, 2009);
  // Apart from its lines the console and every file are as without it.
  auto withoutTime = [](const std::string& text) {
    return text.substr(0, text.find("Total execution time"));
  };
  EXPECT_EQ(withoutTime(others), withoutTime(plain.out));
  for (const char* f : {"hist.vam", "hist.bnk", "hist.ind"})
    EXPECT_EQ(ReadFileText(dir + "/plain/" + f), ReadFileText(dir + "/verified/" + f)) << f;
  RemoveTree(dir);
}

}  // namespace
