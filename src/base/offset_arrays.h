// Arrays indexed from a chosen lower bound, for the numerical code.
//
// An OffsetArray is a handle to a block of hi-lo+1 elements that callers index
// directly with lo..hi (a[lo] is the block's first element). The handle does
// not own its block: the Alloc functions make one and the matching Free
// functions release it and leave the handle empty. Allocation failure prints
// "Not enough space." and yields an empty handle (with the program's
// out-of-memory handler installed the program ends before that).
//
// A real matrix is an offset array of rows rlo..rhi, each row an offset array
// of reals clo..chi with a block of its own: m[r][c].
#pragma once

#include <cstddef>
#include <cstdint>

// Reports an index outside lo..hi (or an empty handle) on standard error and
// aborts. The check stays in every build: a bad index from a file must not
// reach memory.
[[noreturn]] void OffsetIndexFault(int i, int lo, int hi);

template <typename T>
struct OffsetArray {
  T* block = nullptr;
  int16_t lo = 0;
  int16_t hi = -1;

  T& operator[](int i) const {
    if (block == nullptr || i < lo || i > hi) [[unlikely]] {
      OffsetIndexFault(i, lo, hi);
    }
    return block[i - lo];
  }
  bool empty() const { return block == nullptr; }
  explicit operator bool() const { return block != nullptr; }
  friend bool operator==(const OffsetArray& a, std::nullptr_t) { return a.block == nullptr; }
};

using RealVector = OffsetArray<float>;
using ShortVector = OffsetArray<int16_t>;
using RealMatrix = OffsetArray<RealVector>;

RealVector AllocRealVector(int16_t lo, int16_t hi);
void FreeRealVector(RealVector& v, int16_t lo);

RealMatrix AllocRealMatrix(int16_t rlo, int16_t rhi, int16_t clo, int16_t chi);
void FreeRealMatrix(RealMatrix& m, int16_t rlo, int16_t rhi, int16_t clo);

ShortVector AllocShortVector(int16_t lo, int16_t hi);
void FreeShortVector(ShortVector& v, int16_t lo);
