#pragma once

#include <bit>

// The missing value: the 32-bit real nearest to -1.0e-6 (bits B58637BD).
// Series not found, values not computed and empty cells hold it.
inline constexpr float kMissingValue = std::bit_cast<float>(0xB58637BDu);

// True when v, widened to double, lies within -1.1e-6 .. -9.0e-7 (both ends
// included). No 32-bit real falls on either end, so the band holds the same
// values whether its ends count or not. The evaluator, the model, the banks,
// the optimiser and kivo-data all test values with this rule.
constexpr bool IsMissingValue(float v) {
  const double d = v;
  return d >= -1.1e-6 && d <= -9.0e-7;
}
