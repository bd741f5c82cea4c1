#include "model/dot_sum.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define KIVO_DOT_AVX2 1
#endif

namespace dot_sum_detail {
bool leftToRight = false;
}  // namespace dot_sum_detail

namespace {

using dot_sum_detail::kLanes;

// start + the fixed tree of the 16 partial sums.
double Tree(double start, const double* lane) {
  double half[8];
  for (int j = 0; j < 8; ++j) half[j] = lane[j] + lane[j + 8];
  return start + (((half[0] + half[4]) + (half[2] + half[6])) +
                  ((half[1] + half[5]) + (half[3] + half[7])));
}

bool portableOnly = false;

// The partial sums of the terms after the whole blocks of 16 (from `k` on),
// then the fixed tree of the 16 sums.
double Finish(double start, double* lane, const float* a, const float* b, int k, int n) {
  for (int j = 0; k < n; ++k, ++j) lane[j] += static_cast<double>(a[k]) * static_cast<double>(b[k]);
  return Tree(start, lane);
}

double PortableDot(double start, const float* a, const float* b, int n) {
  double lane[kLanes] = {};
  int k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    for (int j = 0; j < kLanes; ++j)
      lane[j] += static_cast<double>(a[k + j]) * static_cast<double>(b[k + j]);
  }
  return Finish(start, lane, a, b, k, n);
}

#ifdef KIVO_DOT_AVX2
bool HasAvx2() {
  static const bool has = [] {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_FMA) || !(ecx & bit_OSXSAVE) ||
        !(ecx & bit_AVX))
      return false;
    // The operating system saves the AVX registers (XMM and YMM state on).
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) != 0;
  }();
  return has;
}

// Terms k..k+3 of a block (those below n), as doubles.
__attribute__((target("avx2,fma"))) inline __m256d TailProducts(const float* a, const float* b,
                                                                int k, int n) {
  const __m128i wanted = _mm_cmpgt_epi32(_mm_set1_epi32(n - k), _mm_setr_epi32(0, 1, 2, 3));
  return _mm256_mul_pd(_mm256_cvtps_pd(_mm_maskload_ps(a + k, wanted)),
                       _mm256_cvtps_pd(_mm_maskload_ps(b + k, wanted)));
}

// Sums 0-3, 4-7, 8-11 and 12-15 in four registers of four doubles. The terms
// after the last whole block are loaded under a mask: the places past n add
// +0, which leaves a partial sum as it is (none can be -0). The tree is the
// portable one, in registers: (0-3 + 8-11) + (4-7 + 12-15) gives sums j and
// j + 4 of Finish's half sums, then (0 + 2) + (1 + 3).
__attribute__((target("avx2,fma"))) double Avx2Dot(double start, const float* a, const float* b,
                                                   int n) {
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  int k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    s0 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k)), _mm256_cvtps_pd(_mm_loadu_ps(b + k)),
                         s0);
    s1 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 4)),
                         _mm256_cvtps_pd(_mm_loadu_ps(b + k + 4)), s1);
    s2 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 8)),
                         _mm256_cvtps_pd(_mm_loadu_ps(b + k + 8)), s2);
    s3 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 12)),
                         _mm256_cvtps_pd(_mm_loadu_ps(b + k + 12)), s3);
  }
  if (k < n) {
    s0 = _mm256_add_pd(s0, TailProducts(a, b, k, n));
    if (k + 4 < n) s1 = _mm256_add_pd(s1, TailProducts(a, b, k + 4, n));
    if (k + 8 < n) s2 = _mm256_add_pd(s2, TailProducts(a, b, k + 8, n));
    if (k + 12 < n) s3 = _mm256_add_pd(s3, TailProducts(a, b, k + 12, n));
  }
  const __m256d q = _mm256_add_pd(_mm256_add_pd(s0, s2), _mm256_add_pd(s1, s3));
  const __m128d r = _mm_add_pd(_mm256_castpd256_pd128(q), _mm256_extractf128_pd(q, 1));
  return start + _mm_cvtsd_f64(_mm_add_sd(r, _mm_unpackhi_pd(r, r)));
}
#endif

}  // namespace

double dot_sum_detail::Blocks(double start, const float* a, const float* b, int n) {
  if (leftToRight) return LeftToRightDot(start, a, b, n);
#ifdef KIVO_DOT_AVX2
  if (!portableOnly && HasAvx2()) return Avx2Dot(start, a, b, n);
#endif
  return PortableDot(start, a, b, n);
}

double LeftToRightDot(double start, const float* a, const float* b, int n) {
  double s = start;
  for (int k = 0; k < n; ++k) s += static_cast<double>(a[k]) * static_cast<double>(b[k]);
  return s;
}

void UseLeftToRightSums(bool on) {
  dot_sum_detail::leftToRight = on;
}

void UsePortableDotSum(bool on) {
  portableOnly = on;
}
