#include "model/dot_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Data {
  std::vector<float> a, b;
};

// Coefficients and outputs of a model's scale, with mixed signs and
// magnitudes so that the order of the additions shows in the last bits.
Data Random(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-12, 12);
  Data d;
  for (int k = 0; k < n; ++k) {
    d.a.push_back(std::ldexp(mantissa(gen), exponent(gen)));
    d.b.push_back(std::ldexp(mantissa(gen), exponent(gen)));
  }
  return d;
}

// The sum in long double, far closer to the exact one than either order.
long double Reference(double start, const Data& d) {
  long double s = start;
  for (size_t k = 0; k < d.a.size(); ++k)
    s += static_cast<long double>(d.a[k]) * static_cast<long double>(d.b[k]);
  return s;
}

long double Magnitude(double start, const Data& d) {
  long double s = std::fabs(start);
  for (size_t k = 0; k < d.a.size(); ++k)
    s += std::fabs(static_cast<long double>(d.a[k]) * static_cast<long double>(d.b[k]));
  return s;
}

// Lengths around the blocks of 16 (tails of every size) and the model sizes.
const int kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 255, 400};

// The vector path, the portable one and the inline one of short rows.
TEST(DotSumTest, EveryPathGivesTheSameBits) {
  for (int n : kLengths) {
    SCOPED_TRACE("n = " + std::to_string(n));
    Data d = Random(n, static_cast<unsigned>(n) + 1);
    UsePortableDotSum(true);
    const double portable = dot_sum_detail::Blocks(0.5, d.a.data(), d.b.data(), n);
    UsePortableDotSum(false);
    EXPECT_EQ(dot_sum_detail::Blocks(0.5, d.a.data(), d.b.data(), n), portable);
    EXPECT_EQ(DotSum(0.5, d.a.data(), d.b.data(), n), portable);
  }
}

// A sweep's sums on each path, with an element of x changed after each sum
// (twice in one group of four, at both ends, in the tail), against the
// portable sum over the x of that moment with the term of the element
// changed last left out, then added.
TEST(DotSumTest, SweepSumsGiveTheBitsOfThePortableSum) {
  std::vector<int> lengths;
  for (int n = 0; n <= 40; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {100, 255, 400});
  for (bool portable : {true, false}) {
    UsePortableDotSum(portable);
    for (int n : lengths) {
      SCOPED_TRACE("n = " + std::to_string(n) + (portable ? ", portable" : ""));
      const Data rows = Random(2 * n, static_cast<unsigned>(n) + 11);
      const Data start = Random(n, static_cast<unsigned>(n) + 5);
      std::vector<float> x = start.b;
      std::vector<int> changed = {0, n - 1, n / 2, (n / 2) ^ 1};
      for (int k = 0; k < 2 * n; ++k) changed.push_back((7 * k + 3) % (n > 0 ? n : 1));
      SweepVector held;
      int mismatches = 0;
      int last = -1;
      SweepWithSums(held, x.data(), n, [&](auto& sums) {
        for (size_t step = 0; step < changed.size(); ++step) {
          const float* a = rows.a.data() + (step % 2) * n;
          std::vector<float> others = x;
          if (last >= 0) others[last] = 0.0f;
          double expected = dot_sum_detail::PortableDot(-1.5, a, others.data(), n);
          if (last >= 0) expected += static_cast<double>(a[last]) * x[last];
          if (sums.Dot(-1.5, a) != expected) ++mismatches;
          const int k = changed[step];
          if (k < 0 || k >= n) continue;
          x[k] = rows.b[step % rows.b.size()];
          sums.Set(k, x[k]);
          last = k;
        }
      });
      EXPECT_EQ(mismatches, 0);
    }
  }
  UsePortableDotSum(false);
}

TEST(DotSumTest, BothOrdersStayWithinRoundingOfTheExactSum) {
  for (int n : kLengths) {
    SCOPED_TRACE("n = " + std::to_string(n));
    Data d = Random(n, static_cast<unsigned>(n) + 7);
    const long double exact = Reference(-3.25, d);
    // n additions, each off by at most half an ulp of the running magnitude.
    const long double bound = (n + 1) * Magnitude(-3.25, d) * 1.2e-16L;
    EXPECT_LE(std::fabs(DotSum(-3.25, d.a.data(), d.b.data(), n) - exact), bound);
    EXPECT_LE(std::fabs(LeftToRightDot(-3.25, d.a.data(), d.b.data(), n) - exact), bound);
  }
}

TEST(DotSumTest, TheSwitchToLeftToRightGivesThatOrder) {
  Data d = Random(400, 3);
  const double strict = LeftToRightDot(1.0, d.a.data(), d.b.data(), 400);
  UseLeftToRightSums(true);
  const double switched = DotSum(1.0, d.a.data(), d.b.data(), 400);
  EXPECT_EQ(strict, switched);
  SweepVector held;
  SweepWithSums(held, d.b.data(), 400,
                [&](auto& sums) { EXPECT_EQ(sums.Dot(1.0, d.a.data()), strict); });
  UseLeftToRightSums(false);
  // The partial sums are a different order, visible in the last bits here.
  EXPECT_NE(strict, DotSum(1.0, d.a.data(), d.b.data(), 400));
}

TEST(DotSumTest, ExactTermsSumExactly) {
  // Small integers: every order gives the exact value.
  std::vector<float> a(37), b(37);
  double expected = 2.0;
  for (int k = 0; k < 37; ++k) {
    a[k] = static_cast<float>(k - 18);
    b[k] = static_cast<float>(3 - k % 5);
    expected += static_cast<double>(a[k]) * b[k];
  }
  EXPECT_EQ(DotSum(2.0, a.data(), b.data(), 37), expected);
}

}  // namespace
