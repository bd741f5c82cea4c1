// The optimiser's passes, report and files, with trial runs that compute the
// objective straight from the coefficient table.
#include "optim/optimizer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/console.h"
#include "base/run_settings.h"
#include "optim/coefficients.h"
#include "support/temp_dir.h"

namespace {

int trialRuns = 0;

// A bowl with its lowest point 0.5 at b1 = 2, b3 = -1 of equation "inv".
void BowlRun() {
  ++trialRuns;
  const std::vector<float>& b = CoefTable.coefficients[1];
  objectiveValue = 0.5f + (b[0] - 2) * (b[0] - 2) + 3 * (b[2] + 1) * (b[2] + 1);
}

// Changes by less than 0.001 in all.
void FlatRun() {
  ++trialRuns;
  objectiveValue = 4.0f + 0.0001f * CoefTable.coefficients[1][0];
}

double clockNow = 0.0;
double FakeClock() {
  clockNow += 0.75;
  return clockNow;
}

class OptimizerTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Write("heart.dim", "2\nx1\ns3\n");
    Write("heart.dat",
          "spare\ncoeff =\n7\n"
          "inv  investment\ncoeff =\n1 0.5 0\nrho = 0\nSEE = 3.5\nmatrix\n1 0 0\n0 1 0\n0 0 1\n");
    StochasticRuns = 0;
    Optimize = 'n';
    readDimensions();
    deterministicSetUp();
    OptimizeSpecName = "opt.spc";
    Optimize = 'y';
    ParamList = ParameterList();
    ParamList.objectiveName = "invtot";
    ParamList.maxParameters = 5;
    trialRuns = 0;
    clockNow = 0.0;
    SetOptimizerClock(FakeClock);
  }
  void TearDown() override {
    SetOptimizerClock(nullptr);
    CloseCoefficientFile();
    Optimize = 'n';
    OptimizeSpecName = "";
    TempDirTest::TearDown();
  }
  static void AddParameter(int16_t slot, float step) {
    ParamList.parameterNames.push_back("inv");
    ParamList.parameterEquations.push_back(1);
    ParamList.parameterSlots.push_back(slot);
    ParamList.parameterSteps.push_back(step);
    ++ParamList.parameterCount;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Runs optimize with `run`, standard output captured into out_ and the
  // console's output into console_.
  int RunOptimizer(TrialRun run, const std::string& keys = "k") {
    ScopedConsole console(keys);
    testing::internal::CaptureStdout();
    int result = optimize(run);
    out_ = testing::internal::GetCapturedStdout();
    console_ = console.console.output;
    keysRead_ = console.console.next;
    return result;
  }
  std::string out_, console_;
  size_t keysRead_ = 0;
};

TEST_F(OptimizerTest, FindsTheLowestPointReportsItAndWritesTheCoefficients) {
  AddParameter(0, 0.5f);
  AddParameter(2, 0.25f);
  ASSERT_EQ(RunOptimizer(BowlRun), 0) << out_;

  const std::vector<float>& b = CoefTable.coefficients[1];
  EXPECT_NEAR(b[0], 2.0f, 0.02f);
  EXPECT_NEAR(b[2], -1.0f, 0.02f);
  EXPECT_EQ(b[1], 0.5f);  // not a parameter

  // The report: the pass count is one more than the passes, which are one
  // more than the searches; every search after the first follows a probe
  // that beat it.
  const size_t searches = Count(out_, "\nStarting or restarting maximization");
  ASSERT_GE(searches, 1u);
  EXPECT_EQ(Count(out_, "Simplex Optimum was "), searches - 1);
  const std::string heading = "\nResulting coeficients after maximization (" +
                              std::to_string(searches + 2) + " runs).\nVariable\tOld:\t\t\tNew:\n";
  const std::string changes = Read("Changes.chg");
  ASSERT_EQ(changes.rfind(heading, 0), 0u) << changes;
  float old1 = 0, new1 = 0, old3 = 0, new3 = 0;
  ASSERT_EQ(std::sscanf(changes.c_str() + heading.size(), "inv\t\t%f\t\t%f\ninv\t\t%f\t\t%f\n",
                        &old1, &new1, &old3, &new3),
            4)
      << changes;
  EXPECT_EQ(old1, 1.0f);
  EXPECT_EQ(old3, 0.0f);
  EXPECT_NEAR(new1, 2.0f, 0.02f);
  EXPECT_NEAR(new3, -1.0f, 0.02f);
  EXPECT_NE(out_.find(changes + "\nThis information is in the file Changes.chg.\n"),
            std::string::npos);

  // Progress lines in both places, the headings on standard output only.
  const std::string check = Read("Amoeba.chk");
  EXPECT_EQ(check.find("Starting"), std::string::npos);
  EXPECT_EQ(check.find("Best Point"), std::string::npos);
  EXPECT_EQ(check.rfind("  Initial:  ", 0), 0u) << check;
  std::istringstream lines(check);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(out_.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_GE(Count(check, "\n"), 3u);

  // The new coefficients in the layout of heart.dat, then the key.
  EXPECT_NE(Read("opt.dat").find("inv\ncoeff =\n"), std::string::npos);
  EXPECT_NE(out_.find("Coefficients for optimized model are in opt.dat.\n"
                      "\nPress any key to run the model with the new coefficients.\n"),
            std::string::npos);
  EXPECT_EQ(keysRead_, 1u);
  // The count and time go to the console only; the fake clock moved 0.75 s.
  EXPECT_EQ(console_,
            "The search made " + std::to_string(trialRuns) + " model runs in 0.75 seconds.\r\n");
  EXPECT_EQ(out_.find("model runs in"), std::string::npos);
}

TEST_F(OptimizerTest, NoSignificantChangeInTheFirstPassEndsWithoutAReport) {
  struct Case {
    const char* what;
    int parameters;
    int runs;
  } cases[] = {
      // Vertex 1; b1 forward (higher), back (lower, kept); b3 forward (equal, kept).
      {"flat objective", 2, 4},
      {"empty parameter list", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove("Changes.chg");
    CoefTable.coefficients[1] = {1, 0.5f, 0};
    ParamList.parameterCount = 0;
    ParamList.parameterNames.clear();
    ParamList.parameterEquations.clear();
    ParamList.parameterSlots.clear();
    ParamList.parameterSteps.clear();
    for (int k = 0; k < c.parameters; ++k) AddParameter(static_cast<int16_t>(2 * k), 1.0f);
    trialRuns = 0;
    EXPECT_EQ(RunOptimizer(FlatRun), -1);
    EXPECT_EQ(out_,
              "There was no significant change in the objective function.\n"
              "Revise the step size and/or the objective function.\n");
    EXPECT_EQ(trialRuns, c.runs);
    EXPECT_FALSE(Exists("Changes.chg"));
    EXPECT_FALSE(Exists("opt.dat"));
    EXPECT_EQ(keysRead_, 0u);
    // The run goes on with the coefficients as they were, not the last probe's.
    EXPECT_EQ(CoefTable.coefficients[1], (std::vector<float>{1, 0.5f, 0}));
  }
}

TEST_F(OptimizerTest, WithoutAProgressLogTheOptimisationGoesOn) {
  ASSERT_EQ(mkdir("Amoeba.chk", 0755), 0);
  AddParameter(0, 0.5f);
  EXPECT_EQ(RunOptimizer(BowlRun), 0);
  EXPECT_EQ(out_.rfind("Cannot create Amoeba.chk in the run folder (Is a directory); the "
                       "optimisation goes on without its progress log.\n",
                       0),
            0u)
      << out_;
  EXPECT_NEAR(CoefTable.coefficients[1][0], 2.0f, 0.02f);
  EXPECT_TRUE(Exists("Changes.chg"));
}

TEST_F(OptimizerTest, ACoefficientFileThatCannotBeWrittenFailsAfterTheReport) {
  OptimizeSpecName = "heart.spc";  // would write over heart.dat
  AddParameter(0, 0.5f);
  EXPECT_EQ(RunOptimizer(BowlRun), -1);
  EXPECT_TRUE(Exists("Changes.chg"));
  EXPECT_NEAR(CoefTable.coefficients[1][0], 2.0f, 0.02f);  // installed all the same
  EXPECT_EQ(out_.find("Press any key"), std::string::npos);
  EXPECT_EQ(keysRead_, 0u);
}

}  // namespace
