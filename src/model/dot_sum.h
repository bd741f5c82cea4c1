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

double DotSum(double start, const float* a, const float* b, int n);

// start + a[0] b[0] + ... + a[n-1] b[n-1], added left to right: the order of a
// single running sum, for comparing orders.
double LeftToRightDot(double start, const float* a, const float* b, int n);

// While on, DotSum adds left to right (to measure what the partial sums
// change). Off at start.
void UseLeftToRightSums(bool on);
// While on, DotSum keeps to the portable path on every processor (for tests
// of the two paths). Off at start.
void UsePortableDotSum(bool on);
