#include "model/seidel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "arrays/ivector.h"
#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/run_settings.h"
#include "model/model_objects.h"
#include "store/declared_vars.h"

namespace {

using Rows = std::vector<std::vector<float>>;

Matrix MakeMatrix(const Rows& rows) {
  int16_t n = static_cast<int16_t>(rows.size());
  int16_t m = static_cast<int16_t>(rows[0].size());
  Matrix a(n, m, 'n', 1, 1);
  for (int16_t i = 1; i <= n; ++i)
    for (int16_t j = 1; j <= m; ++j) a[i][j] = rows[i - 1][j - 1];
  return a;
}

Vector MakeVector(const std::vector<float>& values) {
  Vector v(static_cast<int16_t>(values.size()), 1, 'n', 1, 1);
  for (size_t k = 0; k < values.size(); ++k) v[static_cast<int16_t>(k + 1)] = values[k];
  return v;
}

std::vector<float> Values(Vector& v) {
  std::vector<float> out;
  for (int16_t i = v.firstIndex; i < v.firstIndex + v.count; ++i) out.push_back(v[i]);
  return out;
}

// A solution order with first index 0, as the model reads it.
struct Order : IVector {
  Order(std::initializer_list<int16_t> sectors) {
    resize(static_cast<int16_t>(sectors.size()), 1, 0, 0);
    int16_t j = 0;
    for (int16_t s : sectors) (*this)[j++] = s;
  }
};

// The import equations stay idle (the year lies before the forecast), no
// imports, every sector solved by the model unless a test says otherwise.
class SeidelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForecastYear = 2100;
    currentYear = 2000;
    OutfixCodes.assign(1, ' ');
    SetImports(3);
  }
  void TearDown() override { OutfixCodes.clear(); }
  static void SetImports(int16_t n) {
    im.Release();
    im.resize(n, 1, 1, 1);
  }
};

const Rows kA = {{0.1f, 0.2f, 0.0f}, {0.0f, 0.1f, 0.3f}, {0.2f, 0.0f, 0.1f}};

// x = A x + base - im, solved independently by substitution on the exact system.
TEST_F(SeidelTest, SolvesOutputsToTheTolerance) {
  Matrix a = MakeMatrix(kA);
  std::vector<double> solution = {500.0, 400.0, 300.0};
  std::vector<float> base(3);
  for (int i = 0; i < 3; ++i) {
    double ax = 0;
    for (int k = 0; k < 3; ++k) ax += kA[i][k] * solution[k];
    base[i] = static_cast<float>(solution[i] - ax);
  }
  Vector x = MakeVector({0, 0, 0}), b = MakeVector(base), dis = MakeVector({9, 9, 9});
  Order order{3, 1, 2};
  int sweeps = Seidel(a, x, b, dis, order, 0.001f);
  EXPECT_GT(sweeps, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i + 1], solution[i], 0.01) << i;
  EXPECT_EQ(Values(dis), (std::vector<float>{0, 0, 0}));

  // Already solved: one sweep, nothing moves by more than the tolerance.
  std::vector<float> before = Values(x);
  EXPECT_EQ(Seidel(a, x, b, dis, order, 0.001f), 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i + 1], before[i], 0.001) << i;
}

// Both held codes, 'd' and 'i', keep the given output; only 'e' is solved.
TEST_F(SeidelTest, HeldSectorKeepsOutputAndRecordsDiscrepancy) {
  for (char held : {'d', 'i'}) {
    SCOPED_TRACE(std::string("outfix ") + held);
    OutfixCodes = {' ', 'e', held, 'e'};
    Matrix a = MakeMatrix(kA);
    Vector x = MakeVector({0, 50, 0}), b = MakeVector({100, 100, 100}), dis = MakeVector({0, 0, 0});
    Order order{1, 2, 3};
    ASSERT_GT(Seidel(a, x, b, dis, order, 1e-4f), 0);
    EXPECT_EQ(x[2], 50.0f);
    // Computed output of sector 2 from the final values: (0.3 x3 + 100) / (1 - 0.1).
    double computed = (0.3 * x[3] + 100.0) / (1.0 - 0.1f);
    EXPECT_NEAR(dis[2], 50.0 - computed, 1e-3);
    EXPECT_EQ(dis[1], 0.0f);
    EXPECT_EQ(dis[3], 0.0f);
    EXPECT_NEAR(x[1], (0.2 * 50 + 100) / (1 - 0.1f), 1e-3);
  }
}

TEST_F(SeidelTest, ShortOrderUpdatesOnlyItsSectors) {
  Matrix a = MakeMatrix(kA);
  Vector x = MakeVector({7, 7, 7}), b = MakeVector({100, 100, 100}), dis = MakeVector({0, 0, 0});
  Order order{1, 3};
  ASSERT_GT(Seidel(a, x, b, dis, order, 1e-4f), 0);
  EXPECT_EQ(x[2], 7.0f);
  EXPECT_NE(x[1], 7.0f);
  EXPECT_NE(x[3], 7.0f);
}

TEST_F(SeidelTest, StopsOnTheToleranceOrTheRelativeChange) {
  struct Case {
    const char* what;
    std::vector<float> x0, base;
    float tolerance;
    int sweeps;
  };
  const Case cases[] = {
      // No coupling: one sweep solves, the second changes nothing.
      {"largest change 0.99 below tolerance 1", {0, 0, 0}, {0.99f, 0.5f, 0.1f}, 1.0f, 1},
      {"largest change above the tolerance", {0, 0, 0}, {5, 0.5f, 0.1f}, 1.0f, 2},
      // Sector 1 moves by one float step of 1 (relative 1.2e-7), then sector 2
      // moves more on a value below 0.001: the relative change of sector 1
      // stays and ends the solve although 0.0009 is above the tolerance.
      {"relative change kept from an earlier sector",
       {1, 0, 0},
       {1.0000001f, 0.0009f, 0},
       1e-5f,
       1},
      // A change only on a value below 0.001 measures no relative change.
      {"no relative change measured", {0, 0, 0}, {0, 0.0009f, 0}, 1e-5f, 2},
      // 1 in 1e6 is stored as float(1e-6), which is below 1e-6.
      {"relative change of one in a million", {999999, 0, 0}, {1000000, 0, 0}, 0.5f, 1},
      {"relative change of two in a million", {999998, 0, 0}, {1000000, 0, 0}, 0.5f, 2},
  };
  Matrix a = MakeMatrix({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vector x = MakeVector(c.x0), b = MakeVector(c.base), dis = MakeVector({0, 0, 0});
    Order order{1, 2, 3};
    EXPECT_EQ(Seidel(a, x, b, dis, order, c.tolerance), c.sweeps);
  }
}

TEST_F(SeidelTest, ReportsNoConvergenceAfter26Sweeps) {
  // Diverges: each sector's output is 1.5 times the other's.
  Matrix a = MakeMatrix({{0, 1.5f, 0}, {1.5f, 0, 0}, {0, 0, 0}});
  Vector x = MakeVector({1, 1, 1}), b = MakeVector({1, 1, 1}), dis = MakeVector({0, 0, 0});
  Order order{1, 2, 3};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Seidel(a, x, b, dis, order, 0.001f), -1);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(text.starts_with("No convergence in 26 iterations. Discrep = ")) << text;
  EXPECT_TRUE(text.ends_with(" in sector 2.\n")) << text;
}

TEST_F(SeidelTest, RefusesVectorsAndOrdersThatDoNotFit) {
  Matrix a = MakeMatrix(kA);
  Vector b = MakeVector({1, 1, 1}), dis = MakeVector({0, 0, 0});
  {
    Vector x = MakeVector({1, 1});
    Order order{1, 2, 3};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Seidel(a, x, b, dis, order, 1.0f), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "In Seidel, the solution vector is not large enough.\n");
  }
  for (int16_t bad : {0, 4}) {
    SCOPED_TRACE(bad);
    Vector x = MakeVector({1, 1, 1});
    Order order{1, bad, 3};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Seidel(a, x, b, dis, order, 1.0f), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "In Seidel, the solution order names sector " + std::to_string(bad) +
                  ", outside the sectors 1 to 3.\n");
    EXPECT_EQ(Values(x), (std::vector<float>{1, 1, 1}));
  }
}

// p = A' p + v, solved independently.
TEST_F(SeidelTest, PSeidelSolvesPrices) {
  Matrix a = MakeMatrix(kA);
  std::vector<double> solution = {1.0, 1.5, 2.0};
  std::vector<float> v(3);
  for (int i = 0; i < 3; ++i) {
    double ap = 0;
    for (int k = 0; k < 3; ++k) ap += kA[k][i] * solution[k];
    v[i] = static_cast<float>(solution[i] - ap);
  }
  Vector p = MakeVector({0, 0, 0}), vac = MakeVector(v);
  Order order{1, 2, 3};
  EXPECT_EQ(PSeidel(a, p, vac, order, 1e-6f), 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i + 1], solution[i], 1e-5) << i;
}

// A second solve sees the matrix as it is now, not as the first solve saw it.
TEST_F(SeidelTest, PSeidelFollowsAChangedMatrix) {
  Matrix a = MakeMatrix(kA);
  Order order{1, 2, 3};
  for (float a21 : {0.0f, 0.4f, 0.0f}) {
    SCOPED_TRACE(a21);
    a[2][1] = a21;
    Vector p = MakeVector({0, 0, 0}), vac = MakeVector({1, 1, 1});
    ASSERT_EQ(PSeidel(a, p, vac, order, 1e-7f), 0);
    for (int i = 1; i <= 3; ++i) {
      double cost = 1;
      for (int k = 1; k <= 3; ++k) cost += double(a[k][i]) * p[k];
      EXPECT_NEAR(p[i], cost, 1e-5) << i;
    }
  }
}

TEST_F(SeidelTest, PSeidelVisitsTheOrderBackwards) {
  // p1 = 0.5 p2 + 1, p2 = 1: visiting 2 before 1 solves in one sweep, so with
  // a tolerance of 1 the second sweep sees no change and the first sweep's
  // value of p1 already uses p2 = 1.
  Matrix a = MakeMatrix({{0, 0}, {0.5f, 0}});
  Vector p = MakeVector({0, 0}), vac = MakeVector({1, 1});
  Order order{1, 2};
  EXPECT_EQ(PSeidel(a, p, vac, order, 2.0f), 0);
  EXPECT_EQ(p[1], 1.5f);
  EXPECT_EQ(p[2], 1.0f);
}

// p2 = 4 p1 + v2 and p1 = v1, visited 2 then 1: the first sweep moves p2 by
// 1 in 1e6, a relative change below 1e-6 once stored as a float, and ends the
// solve before p1's new value reaches p2.
TEST_F(SeidelTest, PSeidelStopsOnTheRelativeChange) {
  Matrix a = MakeMatrix({{0, 4}, {0, 0}});
  Vector p = MakeVector({0, 999999}), vac = MakeVector({0.25f, 1000000});
  Order order{1, 2};
  EXPECT_EQ(PSeidel(a, p, vac, order, 0.5f), 0);
  EXPECT_EQ(p[1], 0.25f);
  EXPECT_EQ(p[2], 1000000.0f);
}

TEST_F(SeidelTest, PSeidelFailures) {
  Matrix diverging = MakeMatrix({{0, 1.5f}, {1.5f, 0}});
  Vector p = MakeVector({1, 1}), vac = MakeVector({1, 1});
  Order order{1, 2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(PSeidel(diverging, p, vac, order, 1e-6f), -1);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(text.starts_with("PSeidel does not converge in 26 iterations.\nDiscrep = ")) << text;

  Matrix a = MakeMatrix(kA);
  Vector shortP = MakeVector({1, 1}), v3 = MakeVector({1, 1, 1});
  Order order3{1, 2, 3};
  testing::internal::CaptureStdout();
  EXPECT_EQ(PSeidel(a, shortP, v3, order3, 1e-6f), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "In PSeidel, the solution vector is not large enough.\n");

  Vector p3 = MakeVector({1, 1, 1});
  Order zeros{0, 0, 0};  // as after a missing "triang.iv"
  testing::internal::CaptureStdout();
  EXPECT_EQ(PSeidel(a, p3, v3, zeros, 1e-6f), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "In PSeidel, the solution order names sector 0, outside the sectors 1 to 3.\n");
}

}  // namespace
