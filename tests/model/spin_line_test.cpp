/*
 * Formats the same numbers with snprintf and with SpinLine and requires identical text, so the
 * printf conversions define what SpinLine must write.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "model/model_run.h"

namespace {

TEST(SpinLine, IsTheSpinFormat) {
  struct Case {
    int spin, k;
    float pce, pcedif, invdif;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The widths are minimums: 3.4e38 overruns %7.1f with its 39 digits. Infinities, NaN and
  // negative zero must come out as printf spells them.
  const Case cases[] = {
      {1, 3, 1234.56f, 0.0f, 0.0f},    {20, 100, -5.25f, 12.345f, 0.005f},
      {3, 0, 0.05f, 0.125f, 99999.9f}, {7, -1, 3.4e38f, -3.4e38f, 3.4e38f},
      {2, 12, inf, nan, -inf},         {12, 7, 987654.3f, 1e-9f, -0.0f},
  };
  for (const Case& c : cases) {
    char want[512];
    std::snprintf(want, sizeof want,
                  "Spin Iter %2d SeidIter %2d pce = %7.1f pcedif = %6.2f invdif = %6.2f\n", c.spin,
                  c.k, c.pce, c.pcedif, c.invdif);
    SCOPED_TRACE(want);
    char line[kSpinLineSize];
    int n = SpinLine(line, c.spin, c.k, c.pce, c.pcedif, c.invdif);
    // The text is cut by the returned length, so no terminator is needed here.
    EXPECT_EQ(std::string(line, static_cast<size_t>(n)), want);
  }
}

}  // namespace
