/*
 * Writes small heart.dim and heart.dat files into a temporary folder, loads them and checks the
 * global CoefTable and ParamList. readDimensions has to run first, because the types and counts it
 * stores tell deterministicSetUp and stochasticSetUp how much to read for each equation. Errors in
 * the two heart files end the process with status 3 or 4 and are tested in child processes, while
 * trouble with the parameter file or the output file returns -1. The later tests change or draw
 * coefficients and follow them into the written file.
 */
#include "optim/coefficients.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "optim/random_draws.h"
#include "support/temp_dir.h"

namespace {

using testing::ExitedWithCode;

// Two equations: "pce" of type 's' with three coefficients, rho, SEE and a
// 3 x 3 draw matrix, and "imp" with two coefficients spread over two lines.
const char kDim[] = "2\ns3\nx2\n";
// The words after the names and numbers are there to be skipped. The type and count in kDim decide
// the shape of a block: s3 brings rho, SEE and nine matrix values, x2 ends after its second
// coefficient.
const char kDat[] =
    "pce   consumption equation\n"
    "coeff =\n"
    "  0.5  -1.25\n"
    "  3e+2   trailing words\n"
    "rho = 0.8  (first order)\n"
    "SEE = 0.015\n"
    "  draw matrix\n"
    "  0.1 0 0\n"
    "  0.2 0.3 0\n"
    "  0.4 0.5 0.6\n"
    "imp  imports\n"
    "coeff =\n"
    "  7\n"
    "  -8.5\n";

// Each test works in a fresh temporary folder with the run settings of a
// deterministic run and the generators at their program-start state.
class CoefficientsTest : public TempDirTest {
 protected:
  // The settings and generators are globals that outlive a test. Without the reset, the deviates
  // expected below would depend on which tests ran before.
  void SetUp() override {
    TempDirTest::SetUp();
    StochasticRuns = 0;
    DrawCoefficients = 0;
    Optimize = 'n';
    OptimizeSpecName = "";
    ResetRandomDraws();
  }
  // The set-up can leave heart.dat open, so it is closed before the folder is removed and the next
  // test writes its own.
  void TearDown() override {
    CloseCoefficientFile();
    TempDirTest::TearDown();
  }
  // A file that cannot be opened gives an empty string, so a comparison of two files needs a
  // separate check that they are not empty.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }
  static void WriteFiles(const std::string& dim, const std::string& dat) {
    Write("heart.dim", dim);
    Write("heart.dat", dat);
  }
};

TEST_F(CoefficientsTest, ReadsDimensionsAndBlocks) {
  WriteFiles(kDim, kDat);
  ASSERT_EQ(readDimensions(), 2);
  EXPECT_EQ(CoefTable.equationTypes, (std::vector<char>{'s', 'x'}));
  EXPECT_EQ(CoefTable.coefficientCounts, (std::vector<int16_t>{3, 2}));
  ASSERT_EQ(deterministicSetUp(), 0);
  EXPECT_EQ(CoefTable.equationNames, (std::vector<std::string>{"pce", "imp"}));
  EXPECT_EQ(CoefTable.coefficients[0], (std::vector<float>{0.5f, -1.25f, 300.0f}));
  EXPECT_EQ(CoefTable.coefficients[1], (std::vector<float>{7.0f, -8.5f}));
  EXPECT_EQ(CoefTable.rho[0], 0.8f);
  EXPECT_EQ(CoefTable.SEE[0], 0.015f);
  // An equation of type x has no rho or SEE in the file; the table holds 0 for both.
  EXPECT_EQ(CoefTable.rho[1], 0.0f);
  EXPECT_EQ(CoefTable.SEE[1], 0.0f);
}

// The 9 is character 36 of its line and the 5 is character 20, the first one past the limit.
TEST_F(CoefficientsTest, DimensionLinesCountOnlyTheirFirst19Characters) {
  // A long line is one equation, not two; lines after the last are ignored.
  WriteFiles("2    " + std::string(30, ' ') + "9\nx1" + std::string(17, ' ') + "5\ns0\nz4\n",
             "a\ncoeff\n1\nb\ncoeff\nrho = 1\nSEE = 2\nmatrix\n");
  ASSERT_EQ(readDimensions(), 2);
  // An equation may have no coefficients: for s0 the rho line follows coeff directly and the draw
  // matrix has a heading but no rows. The '=' after coeff may also be left out.
  EXPECT_EQ(CoefTable.coefficientCounts, (std::vector<int16_t>{1, 0}));
  ASSERT_EQ(deterministicSetUp(), 0);
  EXPECT_EQ(CoefTable.coefficients[0], (std::vector<float>{1.0f}));
  EXPECT_EQ(CoefTable.SEE[1], 2.0f);
}

TEST_F(CoefficientsTest, MissingFilesEndWithStatus3) {
  // EXPECT_EXIT runs its statement in a child process, so the exit does not end the test, and
  // whatever the child stores is lost to the parent.
  EXPECT_EXIT(readDimensions(), ExitedWithCode(3), "^Cannot open heart.dim\n$");
  Write("heart.dim", kDim);
  // This call is made in the parent, so that the children below inherit the dimensions and get as
  // far as opening heart.dat.
  ASSERT_EQ(readDimensions(), 2);
  EXPECT_EXIT(deterministicSetUp(), ExitedWithCode(3), "^Cannot open heart.dat\n$");
  EXPECT_EXIT(stochasticSetUp(), ExitedWithCode(3), "^Cannot open heart.dat\n$");
}

TEST_F(CoefficientsTest, MalformedDimensionsEndWithStatus4) {
  struct Case {
    const char* dim;
    const char* message;
  } cases[] = {
      {"3\ns3\nx2\n", "heart.dim gives 3 equations but ends before the line of equation 3\n"},
      {"2\n", "heart.dim gives 2 equations but ends before the line of equation 1\n"},
      {"", "heart.dim does not start with the number of equations: \n"},
      {"two\ns3\n", "heart.dim does not start with the number of equations: two\n"},
      {"-1\n", "heart.dim does not start with the number of equations: -1\n"},
      {"2\ns3\n\n",
       "heart.dim line 3 does not give the type and coefficient count of equation 2: \n"},
      {"1\nx-2\n",
       "heart.dim line 2 does not give the type and coefficient count of equation 1: x-2\n"},
      {"1\ns\n",
       "heart.dim line 2 does not give the type and coefficient count of equation 1: s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dim);
    Write("heart.dim", c.dim);
    EXPECT_EXIT(readDimensions(), ExitedWithCode(4), std::string("^\n") + c.message + "$");
  }
}

TEST_F(CoefficientsTest, MisspeltCoeffEndsWithStatus4NamingTheEquation) {
  std::string dat = kDat;
  // The search text includes the 7 so that it finds the block of imp and not the earlier one of
  // pce. Five characters give way to four, turning coeff into coef.
  dat.replace(dat.find("coeff =\n  7"), 5, "coef");
  WriteFiles(kDim, dat);
  readDimensions();
  // The message is matched as a regular expression, so the brackets and the question mark need
  // escaping.
  EXPECT_EXIT(deterministicSetUp(), ExitedWithCode(4),
              "^\nFound coef when I was expecting  Coeff\n"
              "before equation 2 for imp \\(\\?\\) in heart\\.dat\n$");
  EXPECT_EXIT(stochasticSetUp(), ExitedWithCode(4), "before equation 2 for imp");
}

TEST_F(CoefficientsTest, TruncatedCoefficientFileEndsWithStatus4NamingTheEquation) {
  // The cases follow the reading order, each ending one step later than the one before. Without
  // its '=', "rho 0.5" is searched through to the end of the file, so the missing sign is reported
  // as an early end. The last case has 8 of the 9 values of a 3 x 3 matrix.
  struct Case {
    std::string dat;
    const char* message;
  } cases[] = {
      {"", "heart.dat ends before the heading line of equation 1\n"},
      {std::string(kDat).substr(0, std::string(kDat).find("imp")),
       "heart.dat ends before the heading line of equation 2\n"},
      {"pce\n", "heart.dat ends in equation 1 for pce where the coeff line is expected\n"},
      {"pce\ncoeff =\n 1 2\n",
       "heart.dat ends in equation 1 for pce where a coefficient is expected\n"},
      {"pce\ncoeff =\n 1 2 3\nrho 0.5\n",
       "heart.dat ends in equation 1 for pce where the '=' before rho is expected\n"},
      {"pce\ncoeff =\n 1 2 3\nrho =\n",
       "heart.dat ends in equation 1 for pce where rho is expected\n"},
      {"pce\ncoeff =\n 1 2 3\nrho = 0.5\nSEE 1\n",
       "heart.dat ends in equation 1 for pce where the '=' before SEE is expected\n"},
      {"pce\ncoeff =\n 1 2 3\nrho = 0.5\nSEE = 1\n",
       "heart.dat ends in equation 1 for pce where the heading line of the draw matrix is "
       "expected\n"},
      {"pce\ncoeff =\n 1 2 3\nrho = 0.5\nSEE = 1\nmatrix\n1 2 3\n4 5 6\n7 8\n",
       "heart.dat ends in equation 1 for pce where a value of the draw matrix is expected\n"},
  };
  Write("heart.dim", kDim);
  // Read once in the parent; each child starts with this table and only heart.dat changes between
  // cases.
  readDimensions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dat);
    Write("heart.dat", c.dat);
    EXPECT_EXIT(deterministicSetUp(), ExitedWithCode(4), std::string("^\n") + c.message + "$");
  }
}

// Reads kDat cut at every length: until the last number has begun the reading
// fails with a message; once it is complete every value is
// the full file's.
TEST_F(CoefficientsTest, EveryCutOfTheFileFailsCleanlyOrReadsItAll) {
  Write("heart.dim", kDim);
  readDimensions();
  const std::string full = kDat;
  const size_t last_start = full.rfind("-8.5");
  // Cuts that fall inside -8.5 are not checked for a result, since "-8" is already a complete
  // number, though not the file's.
  const size_t last_end = last_start + 4;
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string text = full.substr(0, cut);
    // The stream works on the buffer of text, which therefore has to outlive it. fmemopen may
    // refuse a size of 0, so the empty cut uses an empty temporary file.
    FILE* file = fmemopen(text.data(), text.size(), "r");
    if (text.empty()) file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    HeartReader reader(file);
    reader.Restart();
    std::string err;
    bool ok = true;
    std::vector<HeartBlock> blocks(2);
    // ReadBlock returns false with a message instead of ending the process, so all cuts can be
    // tried without child processes. Blocks are read in file order, and stopping at the first
    // failure keeps its message in err.
    for (int16_t i = 0; i < 2 && ok; ++i) ok = reader.ReadBlock(CoefTable, i, &blocks[i], &err);
    std::fclose(file);
    if (cut <= last_start) {
      EXPECT_FALSE(ok);
      // A cut inside the word coeff leaves another word in its place.
      EXPECT_TRUE(err.rfind("\nheart.dat ends ", 0) == 0 || err.rfind("\nFound c", 0) == 0) << err;
    } else if (cut >= last_end) {
      ASSERT_TRUE(ok) << err;
      EXPECT_EQ(blocks[0].coefficients, (std::vector<float>{0.5f, -1.25f, 300.0f}));
      EXPECT_EQ(blocks[1].coefficients, (std::vector<float>{7.0f, -8.5f}));
      EXPECT_EQ(blocks[0].matrix.m[2][2], 0.6f);
    }
  }
}

TEST_F(CoefficientsTest, DeterministicSetUpReadsTheParameterFileOnlyWhenOptimizing) {
  WriteFiles(kDim, kDat);
  Write("opt.spc", "gdp\n5\npce\n0 0.5 0\n");
  // The name alone has no effect: Optimize is still 'n' here.
  OptimizeSpecName = "opt.spc";
  readDimensions();
  EXPECT_EQ(deterministicSetUp(), 0);
  EXPECT_EQ(ParamList.parameterCount, 0);
  Optimize = 'y';
  EXPECT_EQ(deterministicSetUp(), 0);
  // The steps are 0, 0.5 and 0, and a step of 0 leaves its coefficient out, so one parameter
  // remains.
  EXPECT_EQ(ParamList.parameterCount, 1);
  OptimizeSpecName = "missing.spc";
  testing::internal::CaptureStdout();
  EXPECT_EQ(deterministicSetUp(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open missing.spc\n");
}

// One parameter file and what it should give. The last three lists run in parallel, one entry per
// parameter: index of the equation, index of the coefficient within it, and step.
struct SpecCase {
  const char* name;
  std::string spec;
  int result;
  std::string printed;
  std::vector<int16_t> equations;
  std::vector<int16_t> slots;
  std::vector<float> steps;
};

TEST_F(CoefficientsTest, ParameterFileGivesTheParameterList) {
  // Parameters keep the order of the parameter file, not of heart.dat: in the second case imp
  // (equation 1) comes before pce (equation 0). A failure keeps what was accepted before it. With
  // a limit of 2, the steps 0.5 and 0.25 of pce fill the list and the first step of imp is one too
  // many.
  const SpecCase cases[] = {
      {"one step of three", "gdp  objective\n5\npce\n0 0.5 0\n", 0, "", {0}, {1}, {0.5f}},
      {"comments, blank lines and steps over two lines",
       "gdp\n10\n# chosen equations\n\nimp   imports\n# steps\n-1\n\n 2\npce\n#\n0.1 0 0.3\n",
       0,
       "",
       {1, 1, 0, 0},
       {0, 1, 0, 2},
       {-1.0f, 2.0f, 0.1f, 0.3f}},
      {"name line at the end of the file",
       "gdp\n5\npce\n0 1 0\nimp\n# none\n",
       0,
       "",
       {0},
       {1},
       {1.0f}},
      {"fewer steps than coefficients", "gdp\n5\npce\n0 0 7", 0, "", {0}, {2}, {7.0f}},
      {"MaxParameters reached",
       "gdp\n2\npce\n0.5 0 0.25\nimp\n1 1\n",
       -1,
       "You need a larger MaxParameters at top of MaxSpec.dat file.\n",
       {0, 0},
       {0, 2},
       {0.5f, 0.25f}},
      {"MaxParameters 0",
       "gdp\n0\npce\n0 0 1\n",
       -1,
       "You need a larger MaxParameters at top of MaxSpec.dat file.\n",
       {},
       {},
       {}},
      {"unknown equation",
       "gdp\n5\nimp\n1 0\ninv\n1\n",
       -1,
       "inv is not the name of a dependent variable.\n",
       {1},
       {0},
       {1.0f}},
  };
  WriteFiles(kDim, kDat);
  readDimensions();
  Optimize = 'y';
  OptimizeSpecName = "opt.spc";
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("opt.spc", c.spec);
    testing::internal::CaptureStdout();
    // The same table and list serve all cases, so each call has to start the parameter list
    // afresh; leftovers from the case before would show up in the counts below.
    EXPECT_EQ(deterministicSetUp(), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(ParamList.objectiveName, "gdp");
    EXPECT_EQ(ParamList.parameterCount, static_cast<int16_t>(c.equations.size()));
    EXPECT_EQ(ParamList.parameterEquations, c.equations);
    EXPECT_EQ(ParamList.parameterSlots, c.slots);
    EXPECT_EQ(ParamList.parameterSteps, c.steps);
    for (size_t i = 0; i < ParamList.parameterNames.size(); ++i) {
      EXPECT_EQ(ParamList.parameterNames[i], CoefTable.equationNames[c.equations[i]]);
    }
  }
}

TEST_F(CoefficientsTest, WritesOptimizedCoefficientsThatReadBackAsHeartDat) {
  WriteFiles(kDim, kDat);
  readDimensions();
  deterministicSetUp();
  // Only the table changes; heart.dat still holds the old values. All of these are exact in binary
  // and survive six decimals, which allows the exact comparison after reading back.
  CoefTable.coefficients[0] = {0.625f, -2.0f, 301.5f};
  CoefTable.coefficients[1] = {6.5f, -8.0f};
  OptimizeSpecName = "opt.spc";
  testing::internal::CaptureStdout();
  ASSERT_EQ(writeOptimizedCoefficients(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Coefficients for optimized model are in opt.dat.\n");
  // The coefficients come from the table, while rho, SEE and the matrix are those of heart.dat.
  // The words after the equation names are dropped, and each coefficient is followed by two
  // spaces, even at the end of a line.
  EXPECT_EQ(Read("opt.dat"), R"(pce
coeff =
0.625000  -2.000000  301.500000  
rho =  0.800
SEE =     0.015000
draw matrix
     0.100000     0.000000     0.000000
     0.200000     0.300000     0.000000
     0.400000     0.500000     0.600000
imp
coeff =
6.500000  -8.000000  
)");
  // Read back as the coefficient file, the new values and the draw data come out.
  CloseCoefficientFile();
  // The rename replaces the old heart.dat. It was closed just before, so the next set-up opens the
  // new file instead of going on with the old one.
  ASSERT_EQ(std::rename("opt.dat", "heart.dat"), 0);
  DrawCoefficients = 1;
  stochasticSetUp();
  EXPECT_EQ(CoefTable.rho[0], 0.8f);
  EXPECT_EQ(CoefTable.SEE[0], 0.015f);
  EXPECT_EQ(CoefTable.coefficients[1], (std::vector<float>{6.5f, -8.0f}));
  // z = 0.913723528, 0.681106091, -1.3438791 through the lower triangle.
  EXPECT_NEAR(CoefTable.coefficients[0][0], 0.625f + 0.1f * 0.913723528f, 1e-6f);
  // 301.5 + 0.36549 + 0.34055 - 0.80633 = 301.39971. The tolerance is wider than for the first
  // coefficient because floats near 300 lie about 3e-5 apart.
  EXPECT_NEAR(CoefTable.coefficients[0][2],
              301.5f + 0.4f * 0.913723528f + 0.5f * 0.681106091f - 0.6f * 1.3438791f, 1e-4f);
}

TEST_F(CoefficientsTest, SevenCoefficientsAreWrittenThreeToALine) {
  WriteFiles("1\nx7\n", "gdp\ncoeff\n1 2 3 4 5 6 7\n");
  readDimensions();
  deterministicSetUp();
  // A name without a dot simply gets .dat added.
  OptimizeSpecName = "seven";
  testing::internal::CaptureStdout();
  ASSERT_EQ(writeOptimizedCoefficients(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Coefficients for optimized model are in seven.dat.\n");
  EXPECT_EQ(Read("seven.dat"),
            "gdp\ncoeff =\n"
            "1.000000  2.000000  3.000000  \n"
            "4.000000  5.000000  6.000000  \n"
            "7.000000  \n");
}

TEST_F(CoefficientsTest, OutputNameRules) {
  WriteFiles("1\nx1\n", "gdp\ncoeff\n1\n");
  readDimensions();
  deterministicSetUp();
  // The name is cut at its first dot, so run.v2.spc gives run.dat. Thirty characters before the
  // dot are accepted; 31 fail with -1 and no message. heart.spc would lead to heart.dat itself and
  // is refused.
  struct Case {
    std::string spec;
    int result;
    std::string printed;
    std::string written;
  } cases[] = {
      {"run.v2.spc", 0, "Coefficients for optimized model are in run.dat.\n", "run.dat"},
      {std::string(30, 'a') + ".spc", 0,
       "Coefficients for optimized model are in " + std::string(30, 'a') + ".dat.\n",
       std::string(30, 'a') + ".dat"},
      {std::string(31, 'a') + ".spc", -1, "", ""},
      {"nodir/opt.spc", -1, "Could not open nodir/opt.dat.\n", ""},
      {"heart.spc", -1, "Could not open heart.dat: it is the coefficient file being read.\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    OptimizeSpecName = c.spec;
    testing::internal::CaptureStdout();
    EXPECT_EQ(writeOptimizedCoefficients(), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    if (!c.written.empty()) {
      EXPECT_TRUE(Exists(c.written));
    }
  }
  EXPECT_FALSE(Exists(std::string(31, 'a') + ".dat"));
  // The refused write must leave the coefficient file untouched, as truncating it would lose the
  // draw data.
  EXPECT_EQ(Read("heart.dat"), "gdp\ncoeff\n1\n");
}

// Equations pce (s2), imp (x1) and inv (s1): the draws take the first two
// normal deviates for pce and the third for inv; imp is never perturbed.
const char kDrawDim[] = "3\ns2\nx1\ns1\n";
// The matrix of pce has 0.25 above the diagonal, so a draw that used only the lower triangle would
// give a wrong first coefficient.
const char kDrawDat[] =
    "pce\ncoeff =\n1 2\nrho = 0.5\nSEE = 0.1\nmatrix\n0.5 0.25\n-1 2\n"
    "imp\ncoeff =\n4\n"
    "inv\ncoeff =\n0\nrho = 0\nSEE = 1\nmatrix\n1\n";

TEST_F(CoefficientsTest, StochasticSetUpDrawsWithTheGenerators) {
  WriteFiles(kDrawDim, kDrawDat);
  readDimensions();
  StochasticRuns = 1;
  DrawCoefficients = 1;
  stochasticSetUp();
  // b0 = 1 + 0.5 z0 + 0.25 z1, b1 = 2 - z0 + 2 z1 with z0 = 0.913723528,
  // z1 = 0.681106091; inv's b = z2 = -1.3438791.
  EXPECT_NEAR(CoefTable.coefficients[0][0], 1.62713826f, 3e-7f);
  // 2 - 0.91372 + 1.36221 = 2.44849: the second matrix row with the same two deviates as the
  // first.
  EXPECT_NEAR(CoefTable.coefficients[0][1], 2.44848871f, 3e-7f);
  // Type x has no draw matrix and takes no deviate, so the value is exact and inv gets the third
  // deviate.
  EXPECT_EQ(CoefTable.coefficients[1][0], 4.0f);
  EXPECT_NEAR(CoefTable.coefficients[2][0], -1.3438791f, 3e-7f);
  EXPECT_EQ(CoefTable.rho[0], 0.5f);
  EXPECT_EQ(CoefTable.SEE[2], 1.0f);
}

TEST_F(CoefficientsTest, StochasticSetUpWithoutDrawKeepsTheFileValues) {
  WriteFiles(kDrawDim, kDrawDat);
  readDimensions();
  // The number of runs does not cause a draw; DrawCoefficients alone decides.
  StochasticRuns = 3;
  DrawCoefficients = 0;
  stochasticSetUp();
  EXPECT_EQ(CoefTable.coefficients[0], (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(CoefTable.coefficients[2], (std::vector<float>{0.0f}));
  // No deviate was taken.
  EXPECT_NEAR(normalDeviate(), 0.913723528f, 3e-7f);
}

TEST_F(CoefficientsTest, TwoRunsDrawTheSameCoefficients) {
  WriteFiles(kDrawDim, kDrawDat);
  // Each run is a process of its own that starts with fresh generators.
  auto run = [](const char* out) {
    readDimensions();
    DrawCoefficients = 1;
    stochasticSetUp();
    FILE* file = std::fopen(out, "w");
    // Nine significant digits identify a float uniquely, so equal text means equal coefficients.
    for (const auto& row : CoefTable.coefficients)
      for (float v : row) std::fprintf(file, "%.9g\n", static_cast<double>(v));
    std::fclose(file);
    // EXPECT_EXIT needs the statement to end the process, and this exit ends only the child.
    std::exit(0);
  };
  // The parent takes no deviates itself, so both children start from the generator state that
  // SetUp left.
  EXPECT_EXIT(run("first.txt"), ExitedWithCode(0), "");
  EXPECT_EXIT(run("second.txt"), ExitedWithCode(0), "");
  EXPECT_FALSE(Read("first.txt").empty());
  EXPECT_EQ(Read("first.txt"), Read("second.txt"));
}

}  // namespace
