// The coefficient set-up as the built program runs it, after start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kivo_run.h"

namespace {

// Gives each test its own folder with a minimal run in it, which the test changes before RunKivo
// starts the program there.
class CoefficientRunTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    WriteMinimalRun(dir);
  }
  void TearDown() override { RemoveTree(dir); }
  // Configuration line 13 (optimisation parameters), 14 (stochastic runs), 16 (draw coefficients).
  void Config(const std::string& spec, const std::string& runs, const std::string& draw) {
    std::vector<std::string> values = DefaultConfigValues();
    values[12] = spec;
    values[13] = runs;
    values[15] = draw;
    WriteFile(dir, "kivo.cfg", ConfigText(values));
  }
  std::string dir;
};

TEST_F(CoefficientRunTest, CoefficientFileErrorsEndTheRun) {
  // Status 3 stands for a file that cannot be opened, 4 for one with wrong contents.
  struct Case {
    const char* dim;
    const char* dat;
    int status;
    const char* err;
  } cases[] = {
      {nullptr, "", 3, "Cannot open heart.dim\n"},
      {"1\nx1\n", nullptr, 3, "Cannot open heart.dat\n"},
      {"1\nx1\n", "gdp\ncoef =\n1\n", 4,
       "\nFound coef when I was expecting  Coeff\nbefore equation 1 for gdp (?) in heart.dat\n"},
      {"2\nx1\n", "gdp\ncoeff =\n1\n", 4,
       "\nheart.dim gives 2 equations but ends before the line of equation 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::string run = MakeTempDir();
    WriteMinimalRun(run);
    // Both files are removed first, so that a null entry in the case means a missing file whatever
    // the minimal run contains.
    std::remove((run + "/heart.dim").c_str());
    std::remove((run + "/heart.dat").c_str());
    if (c.dim != nullptr) WriteFile(run, "heart.dim", c.dim);
    if (c.dat != nullptr) WriteFile(run, "heart.dat", c.dat);
    KivoResult r = RunKivo(run);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // A completed run prints this line, so its absence shows that the run stopped early.
    EXPECT_EQ(r.out.find("Total execution time"), std::string::npos) << r.out;
    RemoveTree(run);
  }
}

TEST_F(CoefficientRunTest, ParameterFileErrorDoesNotStopTheRun) {
  Config("opt.spc", "0", "n");
  // The objective is gdp, the limit is 5 parameters, and inv names no equation of this run. The
  // complaint goes to standard output and the status stays 0.
  WriteFile(dir, "opt.spc", "gdp\n5\ninv\n1\n");
  KivoResult r = RunKivo(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("inv is not the name of a dependent variable.\n"), std::string::npos);
  EXPECT_NE(r.out.find("Total execution time"), std::string::npos);
}

TEST_F(CoefficientRunTest, StochasticRunDrawsAndGoesOn) {
  Config("none", "1", "y");
  WriteFile(dir, "heart.dim", "1\ns1\n");
  // Type s with one coefficient needs a 1 x 1 draw matrix, here 0.5, so a draw adds 0.5 times one
  // normal deviate to the coefficient 1.
  WriteFile(dir, "heart.dat", "gdp\ncoeff =\n1\nrho = 0\nSEE = 1\nmatrix\n0.5\n");
  KivoResult r = RunKivo(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Total execution time"), std::string::npos);
}

}  // namespace
