/*
 * Allocates and frees blocks that are indexed from a lower bound, and aborts on a bad index. A
 * matrix is a block of row handles with one more block per row, so its rows are freed before the
 * block that holds their handles.
 */
#include "base/offset_arrays.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

void OffsetIndexFault(int i, int lo, int hi) {
  std::fprintf(stderr, "offset array index %d out of range %d..%d\n", i, lo, hi);
  std::abort();
}

namespace {

template <typename T>
OffsetArray<T> Alloc(int16_t lo, int16_t hi) {
  // An empty range (hi < lo) gives a valid handle with no elements.
  int n = hi >= lo ? hi - lo + 1 : 0;
  OffsetArray<T> a;
  // The trailing () zeroes the numbers. A count of 0 still gives a non-null pointer, which tells
  // an empty range from a failed allocation.
  a.block = new (std::nothrow) T[static_cast<size_t>(n)]();
  if (a.block == nullptr) {
    std::printf("Not enough space.\n");
    return a;
  }
  a.lo = lo;
  a.hi = hi;
  return a;
}

template <typename T>
void Free(OffsetArray<T>& a, [[maybe_unused]] int16_t lo) {
  if (a.block == nullptr) return;
  assert(lo == a.lo && "freed with another lower bound than allocated");
  delete[] a.block;
  a = OffsetArray<T>();
}

}  // namespace

RealVector AllocRealVector(int16_t lo, int16_t hi) {
  return Alloc<float>(lo, hi);
}

void FreeRealVector(RealVector& v, int16_t lo) {
  Free(v, lo);
}

ShortVector AllocShortVector(int16_t lo, int16_t hi) {
  return Alloc<int16_t>(lo, hi);
}

void FreeShortVector(ShortVector& v, int16_t lo) {
  Free(v, lo);
}

RealMatrix AllocRealMatrix(int16_t rlo, int16_t rhi, int16_t clo, int16_t chi) {
  RealMatrix m = Alloc<RealVector>(rlo, rhi);  // every row handle starts empty
  if (m.empty()) return m;
  for (int r = rlo; r <= rhi; ++r) {
    m[r] = Alloc<float>(clo, chi);
    if (m[r].empty()) {
      // Only rows rlo..r-1 have blocks by now. This call also frees the row block and empties m.
      FreeRealMatrix(m, rlo, static_cast<int16_t>(r - 1), clo);
      return m;
    }
  }
  return m;
}

void FreeRealMatrix(RealMatrix& m, int16_t rlo, int16_t rhi, int16_t clo) {
  if (m.empty()) return;
  for (int r = rhi; r >= rlo; --r) {
    // Rows outside the matrix are skipped, because m[r] would abort on them.
    if (r >= m.lo && r <= m.hi) FreeRealVector(m[r], clo);
  }
  Free(m, rlo);
}
