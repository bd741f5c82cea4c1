#include "model/equation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "arrays/vector.h"
#include "base/console.h"
#include "base/run_settings.h"
#include "model/model_objects.h"
#include "store/declared_vars.h"

namespace {

// A fresh scratch directory per test; the equation files are written there.
class EquationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kivo_equation_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    FinalPass = 'n';
    UseData = 'y';
  }
  std::string Write(const char* name, const std::string& text) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  }
  std::string dir;
};

TEST_F(EquationTest, LoadsBlocksWhoseNumbersRunOverLines) {
  std::string path = Write("pce.eqn",
                           "3 4 1998\n"
                           "food 2 L 3\n"
                           "1 2 3\n"
                           "0.5 10.0 0.25 -1.5\n"
                           "cars 5 L 2\n"
                           "1\n"
                           "4\n"
                           "0.9 7\n"
                           "8\n");
  Equation e;
  ASSERT_EQ(e.load(path.c_str(), 2000), 0);
  EXPECT_EQ(e.capacity, 3);
  EXPECT_EQ(e.maxCoefficients, 4);
  EXPECT_EQ(e.firstYear, 2000);  // the larger of the file's and the minimum
  EXPECT_EQ(e.count, 2);
  EXPECT_EQ(e.type(1), 'L');
  EXPECT_EQ(e.sector(1), 2);
  EXPECT_EQ(e.rho[1], 0.5f);
  EXPECT_EQ(e.coefficientsOf(1)[1], 10.0f);
  EXPECT_EQ(e.coefficientsOf(1)[2], 0.25f);
  EXPECT_EQ(e.coefficientsOf(1)[3], -1.5f);
  EXPECT_EQ(e.coefficientsOf(1)[4], 0.0f);
  EXPECT_EQ(e.sector(2), 5);
  EXPECT_EQ(e.rho[2], 0.9f);
  EXPECT_EQ(e.coefficientsOf(2)[1], 7.0f);
  EXPECT_EQ(e.coefficientsOf(2)[4], 8.0f);
  EXPECT_EQ(e.type(3), ' ');  // announced, never filled
  EXPECT_EQ(e.sector(3), 0);
  EXPECT_EQ(e.residual[1], 0.0f);
}

// Numbers after k on the label line, or after the k columns on the column
// line, belong to neither list.
TEST_F(EquationTest, ColumnAndValueListsStartOnTheirOwnLines) {
  std::string path = Write("pce.eqn",
                           "2 3 0\n"
                           "food 2 L 2 est. 1990 2005\n"
                           "1 3 2\n"
                           "0.5 10 20\n"
                           "cars 4 L 0\n"
                           "\n"
                           "0.7\n");
  Equation e;
  ASSERT_EQ(e.load(path.c_str(), 0), 0);
  EXPECT_EQ(e.count, 2);
  EXPECT_EQ(e.rho[1], 0.5f);
  EXPECT_EQ(e.coefficientsOf(1)[1], 10.0f);
  EXPECT_EQ(e.coefficientsOf(1)[2], 0.0f);
  EXPECT_EQ(e.coefficientsOf(1)[3], 20.0f);
  EXPECT_EQ(e.sector(2), 4);
  EXPECT_EQ(e.rho[2], 0.7f);
}

TEST_F(EquationTest, LoadReportsProblems) {
  Equation missing;
  testing::internal::CaptureStdout();
  EXPECT_EQ(missing.load((dir + "/none.eqn").c_str(), 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open " + dir + "/none.eqn.\n");
  EXPECT_EQ(missing.capacity, 0);

  // An empty line ends the file.
  std::string empty = Write("empty.eqn", "2 3 0\n\nx 1 L 1\n1\n0 5\n");
  Equation e;
  ASSERT_EQ(e.load(empty.c_str(), 0), 0);
  EXPECT_EQ(e.count, 0);

  // A column outside the matrix is reported and its coefficient dropped.
  std::string outside = Write("out.eqn", "1 2 0\nx 4 L 2\n1 3\n0.5 6 7\n");
  Equation o;
  testing::internal::CaptureStdout();
  ASSERT_EQ(o.load(outside.c_str(), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Equation for sector 4 in " + outside +
                " puts a coefficient in column 3,\nwhich is outside the coefficient matrix.\n");
  EXPECT_EQ(o.coefficientsOf(1)[1], 6.0f);
  EXPECT_EQ(o.coefficientsOf(1)[2], 0.0f);

  testing::internal::CaptureStdout();
  EXPECT_EQ(o.coefficientsOf(7), o.coefficientsOf(1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Illegal equation number 7. Returning first equation.\n");
}

// The messages go to standard output; the exit status is what ends the run.
TEST_F(EquationTest, LoadEndsTheProgramOnOverfullFiles) {
  std::string many = Write("many.eqn", "1 2 0\na 1 L 1\n1\n0 1\nb 2 L 1\n1\n0 1\n");
  EXPECT_EXIT(
      {
        Equation e;
        e.load(many.c_str(), 0);
      },
      ::testing::ExitedWithCode(1), "");
  std::string wide = Write("wide.eqn", "1 2 0\na 6 L 3\n1 2 3\n0 1 2 3\n");
  EXPECT_EXIT(
      {
        Equation e;
        e.load(wide.c_str(), 0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(EquationTest, AdjustCarriesTheStartYearErrorForward) {
  std::string path = Write("imp.eqn", "1 2 2000\nx 1 L 2\n1 2\n0.5 0 1\n");
  struct Step {
    char useData;
    int16_t year;
    char finalPass;
    float predicted, actual;
    float result;
    float residualAfter;
  };
  // FirstYear 1995. With UseData 'y' the start year is the file's 2000; with
  // 'n' it is FirstYear.
  const Step steps[] = {
      {'y', 1999, 'n', 10, 12, 12, 0},     // before the first year: data stand
      {'y', 2000, 'n', 10, 12, 12, 0},     // start year: data stand
      {'y', 2000, 'y', 10, 12, 12, 1},     // its final pass: rho (12 - 10)
      {'y', 2001, 'n', 10, 99, 11, 1},     // prediction plus residual
      {'y', 2001, 'y', 10, 11, 11, 0.5f},  // final pass decays the residual
      {'n', 1995, 'y', 20, 30, 30, 5},     // 'n': FirstYear is the start year
      {'n', 1999, 'n', 20, 0, 25, 5},      // before firstYear the equation runs
  };
  Equation e;
  ASSERT_EQ(e.load(path.c_str(), 0), 0);
  FirstYear = 1995;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.useData << " " << s.year << " " << s.finalPass);
    UseData = s.useData;
    currentYear = s.year;
    FinalPass = s.finalPass;
    EXPECT_EQ(e.adjust(1, s.predicted, s.actual, 2.0f), s.result);
    EXPECT_EQ(e.residual[1], s.residualAfter);
  }
  // A residual that decays below 1e-8 becomes exactly 0; an override rho of
  // magnitude up to 1 replaces the slot's.
  UseData = 'y';
  currentYear = 2005;
  FinalPass = 'y';
  e.residual[1] = 1.5e-8f;
  e.adjust(1, 0, 0, 2.0f);
  EXPECT_EQ(e.residual[1], 0.0f);
  e.residual[1] = 2.0e-8f;  // halved: float(1e-8), just below 1e-8
  e.adjust(1, 0, 0, 0.5f);
  EXPECT_EQ(e.residual[1], 0.0f);
  // Residuals that stay at or above 1e-8 after the decay are kept as they are.
  for (float before : {3.0e-8f, -3.0e-8f, 2.0e-6f, 2.0e-3f}) {
    e.residual[1] = before;
    e.adjust(1, 0, 0, 0.5f);
    EXPECT_EQ(e.residual[1], 0.5f * before) << before;
  }
  e.residual[1] = 4.0f;
  e.adjust(1, 0, 0, -0.25f);
  EXPECT_EQ(e.residual[1], -1.0f);
}

// Slots the header announces but no block fills are reported and paused on
// at every evaluation; the filled slots still run. Imports wait for the
// forecast year.
TEST_F(EquationTest, EvaluationSkipsUnfilledSlotsAndWaitsForTheForecast) {
  std::string path = Write("imp.eqn", "3 2 0\na 1 L 2\n1 2\n0 3 0.5\nb 2 L 2\n1 2\n0 1 0.25\n");
  Equation e;
  ASSERT_EQ(e.load(path.c_str(), 0), 0);
  im.Release();
  im.resize(2, 1, 1, 1);
  Vector output(2, 1, 'n', 1, 1);
  output[1] = 10;
  output[2] = 20;
  UseData = 'n';
  FirstYear = 1995;
  ForecastYear = 2001;

  currentYear = 2000;
  EXPECT_EQ(e.importfunc(output), 0);
  EXPECT_EQ(im[1], 0.0f);

  currentYear = 2001;
  ScopedConsole console("x");
  testing::internal::CaptureStdout();
  EXPECT_EQ(e.importfunc(output), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unknown equation type   in importfunc, sector 3.\n");
  EXPECT_EQ(im[1], 3 + 0.5f * 10);
  EXPECT_EQ(im[2], 1 + 0.25f * 20);
}

// The largest capacity a header can give is evaluated slot by slot, once.
TEST_F(EquationTest, EvaluationVisitsTheLargestCapacityOnce) {
  std::string path = Write("imp.eqn", "32767 2 0\na 1 L 2\n1 2\n0 3 0.5\n");
  Equation e;
  ASSERT_EQ(e.load(path.c_str(), 0), 0);
  ASSERT_EQ(e.capacity, 32767);
  im.Release();
  im.resize(1, 1, 1, 1);
  Vector output(1, 1, 'n', 1, 1);
  output[1] = 10;
  UseData = 'n';
  FirstYear = 1995;
  ForecastYear = 2001;
  currentYear = 2001;
  ScopedConsole console;
  testing::internal::CaptureStdout();
  EXPECT_EQ(e.importfunc(output), 32767);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.ends_with("Unknown equation type   in importfunc, sector 32767.\n"));
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 32766u);
  EXPECT_EQ(im[1], 3 + 0.5f * 10);
}

}  // namespace
