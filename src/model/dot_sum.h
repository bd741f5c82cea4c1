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
//
// DotSum takes one sum. SweepWithSums serves the sweeps of the solvers, which
// take a sum per row against one vector x and change an element of x after
// each: it runs the caller's sweep with the path compiled into its loop. Its
// sums keep the order above with one change: the term of the element of x
// changed last is left out of the partial sums and added after `start`, so
// that a row waits on the row before for one multiply-add, not for a partial
// sum and the tree. This too differs from a sum taken left to right in the
// last places only.
#pragma once

#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KIVO_DOT_AVX2 1
#endif

namespace dot_sum_detail {

constexpr int kLanes = 16;
extern bool leftToRight;

// Whether the vector path is taken: the processor has it and the portable
// path is not asked for.
bool UseAvx2();

// DotSum of any length by the vector or the portable path, or left to right
// while that order is on.
double Blocks(double start, const float* a, const float* b, int n);

// The 16 partial sums and their tree. X is float or double: either converts
// to double exactly.
template <typename X>
double PortableDot(double start, const float* a, const X* b, int n) {
  double lane[kLanes] = {};
  int k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    for (int j = 0; j < kLanes; ++j)
      lane[j] += static_cast<double>(a[k + j]) * static_cast<double>(b[k + j]);
  }
  // Fewer than 16 terms are left.
  for (int j = 0; j < kLanes && k < n; ++k, ++j)
    lane[j] += static_cast<double>(a[k]) * static_cast<double>(b[k]);
  double half[8];
  for (int j = 0; j < 8; ++j) half[j] = lane[j] + lane[j + 8];
  return start + (((half[0] + half[4]) + (half[2] + half[6])) +
                  ((half[1] + half[5]) + (half[3] + half[7])));
}

template <typename X>
double LeftToRight(double start, const float* a, const X* b, int n) {
  double s = start;
  for (int k = 0; k < n; ++k) s += static_cast<double>(a[k]) * static_cast<double>(b[k]);
  return s;
}

#ifdef KIVO_DOT_AVX2
// Terms k..k+3 of a row as doubles; the places from n on load as 0.
__attribute__((target("avx2,fma"))) inline __m256d Group(const float* a, int k, int n) {
  if (k + 4 <= n) return _mm256_cvtps_pd(_mm_loadu_ps(a + k));
  const __m128i wanted = _mm_cmpgt_epi32(_mm_set1_epi32(n - k), _mm_setr_epi32(0, 1, 2, 3));
  return _mm256_cvtps_pd(_mm_maskload_ps(a + k, wanted));
}
// Elements k..k+3 of b. Doubles are those of a SweepVector, zeros past n.
__attribute__((target("avx2,fma"))) inline __m256d Group(const double* b, int k, int /*n*/) {
  return _mm256_loadu_pd(b + k);
}

// start + the portable path's tree over partial sums 0-3, 4-7, 8-11 and 12-15
// held in four registers: (0-3 + 8-11) + (4-7 + 12-15) gives half sums j and
// j + 4, then (0 + 2) + (1 + 3).
__attribute__((target("avx2,fma"))) inline double Avx2Tree(double start, const __m256d& s0,
                                                           const __m256d& s1, const __m256d& s2,
                                                           const __m256d& s3) {
  const __m256d q = _mm256_add_pd(_mm256_add_pd(s0, s2), _mm256_add_pd(s1, s3));
  const __m128d r = _mm_add_pd(_mm256_castpd256_pd128(q), _mm256_extractf128_pd(q, 1));
  return start + _mm_cvtsd_f64(_mm_add_sd(r, _mm_unpackhi_pd(r, r)));
}

// Sums 0-3, 4-7, 8-11 and 12-15 in four registers of four doubles. The terms
// after the last whole block are loaded as 0 from n on: they add +0, which
// leaves a partial sum as it is (none can be -0). Avx2Tree adds them.
template <typename X>
__attribute__((target("avx2,fma"))) inline double Avx2Dot(double start, const float* a, const X* b,
                                                          int n) {
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  int k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    s0 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k)), Group(b, k, n), s0);
    s1 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 4)), Group(b, k + 4, n), s1);
    s2 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 8)), Group(b, k + 8, n), s2);
    s3 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 12)), Group(b, k + 12, n), s3);
  }
  if (k < n) {
    s0 = _mm256_fmadd_pd(Group(a, k, n), Group(b, k, n), s0);
    if (k + 4 < n) s1 = _mm256_fmadd_pd(Group(a, k + 4, n), Group(b, k + 4, n), s1);
    if (k + 8 < n) s2 = _mm256_fmadd_pd(Group(a, k + 8, n), Group(b, k + 8, n), s2);
    if (k + 12 < n) s3 = _mm256_fmadd_pd(Group(a, k + 12, n), Group(b, k + 12, n), s3);
  }
  return Avx2Tree(start, s0, s1, s2, s3);
}
#endif

// The sums a sweep is given, one type per path, over the doubles of a
// SweepVector.
struct PortableSums {
  double Dot(double start, const float* a) const {
    const double sum = PortableDot(start, a, x, n);
    return last < 0 ? sum : sum + static_cast<double>(a[last]) * lastValue;
  }
  // x[last] is 0 while its value is apart.
  void Set(int k, float value) {
    if (last >= 0) x[last] = lastValue;
    last = k;
    lastValue = value;
    x[k] = 0.0;
  }
  double* x;
  int n;
  int last = -1;  // the element Set last, or -1
  double lastValue = 0.0;
};

struct LeftToRightSums {
  double Dot(double start, const float* a) const { return LeftToRight(start, a, x, n); }
  void Set(int k, float value) const { x[k] = value; }
  double* x;
  int n;
};

#ifdef KIVO_DOT_AVX2
// Which of the four groups of a block is the changed one: row q of
// kGroupMasks[q] is all ones, the others are zero.
alignas(32) inline constexpr long long kGroupMasks[4][16] = {
    {-1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1}};

// The group of four elements of x that holds the one Set last is kept in a
// register, with 0 in that place, and goes into the partial sums from there;
// the other groups are read from x. The next Set writes the group back whole.
// So the partial sums of a row wait neither for the element the row before
// gave nor for a group to come back from memory (a load that takes a group
// from a store still in flight waits for it, and longer when the store wrote
// one element only).
struct Avx2Sums {
  __attribute__((target("avx2,fma"))) Avx2Sums(double* x, int n)
      : x(x), n(n), group(0), last(-1), lastValue(0.0), values(_mm256_loadu_pd(x)) {}

  // Avx2Dot over x and the held group, then the term of the element Set
  // last. The block of the held group takes each of its groups from the
  // register where the mask says so, from x elsewhere.
  __attribute__((target("avx2,fma"))) double Dot(double start, const float* a) const {
    if (n == 0) return start + 0.0;  // the empty tree, as the portable path adds it
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    auto block = [&](int k) __attribute__((target("avx2,fma"))) {
      s0 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k)), _mm256_loadu_pd(x + k), s0);
      s1 =
          _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 4)), _mm256_loadu_pd(x + k + 4), s1);
      s2 =
          _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 8)), _mm256_loadu_pd(x + k + 8), s2);
      s3 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 12)), _mm256_loadu_pd(x + k + 12),
                           s3);
    };
    const int held = group & ~(kLanes - 1);
    int k = 0;
    for (; k < held; k += kLanes) block(k);
    const long long* mask = kGroupMasks[(group >> 2) & 3];
    auto pick = [&](int at) __attribute__((target("avx2,fma"))) {
      return _mm256_blendv_pd(
          _mm256_loadu_pd(x + k + at), values,
          _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(mask + at))));
    };
    s0 = _mm256_fmadd_pd(Group(a, k, n), pick(0), s0);
    if (k + 4 < n) s1 = _mm256_fmadd_pd(Group(a, k + 4, n), pick(4), s1);
    if (k + 8 < n) s2 = _mm256_fmadd_pd(Group(a, k + 8, n), pick(8), s2);
    if (k + 12 < n) s3 = _mm256_fmadd_pd(Group(a, k + 12, n), pick(12), s3);
    for (k += kLanes; k + kLanes <= n; k += kLanes) block(k);
    if (k < n) {
      s0 = _mm256_fmadd_pd(Group(a, k, n), _mm256_loadu_pd(x + k), s0);
      if (k + 4 < n) s1 = _mm256_fmadd_pd(Group(a, k + 4, n), _mm256_loadu_pd(x + k + 4), s1);
      if (k + 8 < n) s2 = _mm256_fmadd_pd(Group(a, k + 8, n), _mm256_loadu_pd(x + k + 8), s2);
      if (k + 12 < n) s3 = _mm256_fmadd_pd(Group(a, k + 12, n), _mm256_loadu_pd(x + k + 12), s3);
    }
    const double sum = Avx2Tree(start, s0, s1, s2, s3);
    return last < 0 ? sum : sum + static_cast<double>(a[last]) * lastValue;
  }

  // Writes the held group back to x whole, then holds the group of x[k],
  // with 0 in the place of k, and `value` apart.
  __attribute__((target("avx2,fma"))) void Set(int k, float value) {
    if (last >= 0) {
      _mm256_storeu_pd(x + group,
                       _mm256_blendv_pd(values, _mm256_set1_pd(lastValue), Place(last - group)));
    }
    group = k & ~3;
    last = k;
    lastValue = value;
    values = _mm256_blendv_pd(_mm256_loadu_pd(x + group), _mm256_setzero_pd(), Place(k - group));
  }

  // All ones in the place `at` of a group, 0 elsewhere.
  __attribute__((target("avx2,fma"))) static __m256d Place(int at) {
    return _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_set1_epi64x(at), _mm256_setr_epi64x(0, 1, 2, 3)));
  }

  double* x;
  int n;
  int group;         // the first element of the held group, a multiple of 4
  int last;          // the element Set last, or -1
  double lastValue;  // its value
  __m256d values;    // the held group, 0 in the place of `last`
};

// The sweep compiled for the vector path, with the sums inline in its loop.
template <typename Sweep>
__attribute__((target("avx2,fma"), flatten)) void RunAvx2(Sweep& sweep, double* x, int n) {
  Avx2Sums sums(x, n);
  sweep(sums);
}
#endif

template <typename Sums, typename Sweep>
__attribute__((flatten)) void Run(Sweep& sweep, double* x, int n) {
  Sums sums{x, n};
  sweep(sums);
}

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

// x of a sweep as doubles (the exact values of its floats), then zeros to a
// whole block of 16, from a multiple of 32 bytes: the vector path converts
// only the rows and loads every group of x whole. Kept between sweeps so that
// a sweep does not allocate.
class SweepVector {
 public:
  // Holds x[0..n-1]; the doubles, valid until the next Load.
  double* Load(const float* x, int n);

 private:
  std::vector<double> storage;
};

// Runs sweep(sums) once, sums by reference. sums.Set(k, value) makes
// x[k] = value (0 <= k < n) for the sums after it; x itself, the caller's, is
// not written. sums.Dot(start, a) is start + a[0] x[0] + ... + a[n-1] x[n-1]
// over the x of that moment: the same bits on every path, those of
// (DotSum(start, a, x', n) + a[k] x[k]) with k the element Set last and x' x
// with 0 in place k (DotSum itself before any Set). The path is chosen once
// per call and `sweep`, a generic lambda, is compiled for each, so that the
// sums inline into its loop.
template <typename Sweep>
void SweepWithSums(SweepVector& held, const float* x, int n, Sweep&& sweep) {
  using namespace dot_sum_detail;
  if (n < 0) n = 0;
  double* doubles = held.Load(x, n);
  if (leftToRight) return Run<LeftToRightSums>(sweep, doubles, n);
#ifdef KIVO_DOT_AVX2
  if (UseAvx2()) return RunAvx2(sweep, doubles, n);
#endif
  Run<PortableSums>(sweep, doubles, n);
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
