/*
 * Chooses how inner products are summed and prepares the vector a sweep reads. Blocks asks for the
 * left to right order first, so that switch wins over the portable one; the vector path follows if
 * the processor has it, then the portable path. SweepVector keeps its storage between loads and
 * only lets it grow.
 */
#include "model/dot_sum.h"

#include <cstdint>

#ifdef KIVO_DOT_AVX2
#include <cpuid.h>
#endif

namespace dot_sum_detail {
bool leftToRight = false;
}  // namespace dot_sum_detail

namespace {

bool portableOnly = false;

#ifdef KIVO_DOT_AVX2
bool HasAvx2() {
  // Asked of the processor once, at the first call, and kept.
  static const bool has = [] {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_FMA) || !(ecx & bit_OSXSAVE) ||
        !(ecx & bit_AVX))
      return false;
    // The operating system saves the AVX registers (XMM and YMM state on).
    unsigned lo, hi;
    // This instruction is valid only once OSXSAVE is known to be set, hence the test above.
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) != 0;
  }();
  return has;
}
#endif

}  // namespace

bool dot_sum_detail::UseAvx2() {
#ifdef KIVO_DOT_AVX2
  return !portableOnly && HasAvx2();
#else
  return false;
#endif
}

double dot_sum_detail::Blocks(double start, const float* a, const float* b, int n) {
  if (leftToRight) return LeftToRight(start, a, b, n);
#ifdef KIVO_DOT_AVX2
  if (UseAvx2()) return Avx2Dot(start, a, b, n);
#endif
  return PortableDot(start, a, b, n);
}

double* SweepVector::Load(const float* x, int n) {
  using dot_sum_detail::kLanes;
  // At least one block, which the vector path reads from its start; 3 more,
  // to start at a multiple of 32 bytes.
  const size_t blocks = static_cast<size_t>(n > kLanes ? n + kLanes - 1 : kLanes) / kLanes * kLanes;
  // For n = 20, blocks is 32 and 35 doubles are reserved.
  if (storage.size() < blocks + 3) storage.resize(blocks + 3);
  const auto misplaced = reinterpret_cast<std::uintptr_t>(storage.data()) % 32;
  double* doubles = storage.data() + (misplaced == 0 ? 0 : (32 - misplaced) / sizeof(double));
  for (int k = 0; k < n; ++k) doubles[k] = x[k];
  // Storage may still hold an earlier, longer vector, whose values would otherwise enter the whole
  // groups read past n.
  for (size_t k = static_cast<size_t>(n); k < blocks; ++k) doubles[k] = 0.0;
  return doubles;
}

double LeftToRightDot(double start, const float* a, const float* b, int n) {
  return dot_sum_detail::LeftToRight(start, a, b, n);
}

void UseLeftToRightSums(bool on) {
  dot_sum_detail::leftToRight = on;
}

void UsePortableDotSum(bool on) {
  portableOnly = on;
}
