/*
 * Solves a two-sector system whose answer is known by hand and checks the outputs and prices that
 * DenseSolve returns, first with both outputs free, then with one given. LargestRelativeDifference
 * is checked on those outputs and on small vectors of its own.
 */
#include "model/verify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/run_settings.h"
#include "support/ci_skip.h"

namespace {

Vector MakeVector(const std::vector<float>& values) {
  Vector v(static_cast<int16_t>(values.size()), 1, 'n', 1, 1);
  for (size_t k = 0; k < values.size(); ++k) v.elements[k] = values[k];
  return v;
}

// x = A x + fd - im and p = A' p + vac for
//   A = | 0.2 0.1 |   fd - im = (90, 12.5): x = (125, 100)
//       | 0.3 0.5 |   vac = (0.5, 0.4):   p = (1, 1)
TEST(DenseSolve, SolvesBothSystemsAndKeepsGivenOutputs) {
  if (!DenseLuAvailable())
    SKIP_OUTSIDE_CI("built without Eigen's dense LU (-DKIVO_VERIFY=ON requires it)");
  Matrix a(2, 2);
  a.rowTable[0][0] = 0.2f, a.rowTable[0][1] = 0.1f;
  a.rowTable[1][0] = 0.3f, a.rowTable[1][1] = 0.5f;
  Vector fd = MakeVector({100, 17.5f}), im = MakeVector({10, 5}), vac = MakeVector({0.5f, 0.4f});
  Vector out = MakeVector({120, 80});
  // OutfixCodes is global and steers DenseSolve, so the old codes are kept and put back. Entry 0
  // is a filler: sector k takes entry k.
  std::vector<char> saved = OutfixCodes;
  OutfixCodes = {' ', 'e', 'e'};
  DenseSolution s;
  ASSERT_TRUE(DenseSolve(a, fd, im, vac, out, &s));
  EXPECT_NEAR(s.outputs[0], 125, 1e-4);
  EXPECT_NEAR(s.outputs[1], 100, 1e-4);
  EXPECT_NEAR(s.prices[0], 1, 1e-6);
  EXPECT_NEAR(s.prices[1], 1, 1e-6);
  EXPECT_NEAR(LargestRelativeDifference(s.outputs, out), 0.2, 1e-6);  // 80 against 100

  // Sector 2 given ('d'): its output stays 80, and sector 1 follows from it.
  OutfixCodes = {' ', 'e', 'd'};
  ASSERT_TRUE(DenseSolve(a, fd, im, vac, out, &s));
  EXPECT_NEAR(s.outputs[1], 80, 1e-4);
  // x1 = 0.2 x1 + 0.1 * 80 + 90, so 0.8 x1 = 98 and x1 = 122.5.
  EXPECT_NEAR(s.outputs[0], (90 + 0.1 * 80) / 0.8, 1e-4);
  EXPECT_NEAR(s.prices[0], 1, 1e-6);
  OutfixCodes = saved;

  Vector shortVector = MakeVector({1});
  EXPECT_FALSE(DenseSolve(a, fd, shortVector, vac, out, &s));
}

TEST(DenseSolve, RelativeDifferenceIgnoresSectorsOfNothingAndKeepsNaN) {
  Vector found = MakeVector({100, 1e-6f, 50});
  // The sector with 0 is skipped although found holds 1e-6 there. The last one gives |50 - 49| /
  // 49: the divisor is the first argument's value.
  EXPECT_NEAR(LargestRelativeDifference({100, 0, 49}, found), 1.0 / 49, 1e-9);
  Vector nan = MakeVector({100, 0, 0});
  // A NaN fails every ordering comparison, so a plain running maximum could drop it.
  nan.elements[2] = NAN;
  EXPECT_TRUE(std::isnan(LargestRelativeDifference({100, 0, 49}, nan)));
}

}  // namespace
