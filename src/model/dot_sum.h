// The inner products of the solvers: start + a[0] b[0] + ... + a[n-1] b[n-1]
// over float elements, in double.
//
// The terms go into 16 partial sums, term k into sum k % 16 in the order of k,
// and the partial sums are added in a fixed tree before `start` is added:
// sixteen independent additions are in flight instead of one chain, so a sum
// runs at the processor's arithmetic rate rather than at the latency of one
// addition. On x86-64 processors with AVX2 and FMA a vector path, chosen at run
// time, forms the same partial sums bit for bit: the product of two floats is
// exact in double, so a fused multiply-add rounds as a multiply and an add do.
// The result differs from a sum taken left to right in the last places only.
#pragma once

namespace dot_sum_detail {

constexpr int kLanes = 16;
extern bool leftToRight;

// DotSum of any length by the vector or the portable path, or left to right
// while that order is on.
double Blocks(double start, const float* a, const float* b, int n);

}  // namespace dot_sum_detail

// Inline for rows of at most 8 terms (small models), where a call and the
// vector path would cost more than the sum. Term k is partial sum k alone:
// 0 + p, which is p + 0; the sums 8-15 are 0 and add nothing.
inline double DotSum(double start, const float* a, const float* b, int n) {
  using namespace dot_sum_detail;
  if (n > 8 || leftToRight) return Blocks(start, a, b, n);
  auto term = [&](int k) {
    return k < n ? static_cast<double>(a[k]) * static_cast<double>(b[k]) + 0.0 : 0.0;
  };
  const double h0 = term(0), h1 = term(1), h2 = term(2), h3 = term(3), h4 = term(4), h5 = term(5),
               h6 = term(6), h7 = term(7);
  return start + (((h0 + h4) + (h2 + h6)) + ((h1 + h5) + (h3 + h7)));
}

// start + a[0] b[0] + ... + a[n-1] b[n-1], added left to right: the order of a
// single running sum, for comparing orders.
double LeftToRightDot(double start, const float* a, const float* b, int n);

// While on, DotSum adds left to right (to measure what the partial sums
// change). Off at start.
void UseLeftToRightSums(bool on);
// While on, DotSum keeps to the portable path on every processor (for tests
// of the two paths). Off at start.
void UsePortableDotSum(bool on);
