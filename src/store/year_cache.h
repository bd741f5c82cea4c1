// The year cache, for the optimiser's trial runs, which read the same years
// again and again and write none: switched on, it reads the run's years of the
// run's VAM file (FirstYear, less the longest lag and one year, to LastYear)
// into memory once, and the year transfer and readVectorYear take their values
// from there; the macro series keep a copy of their bank values too
// (KeepSeriesCopies). Writes go to the file and the cache alike. Switched off
// (as at start) every value comes from the files. The results are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DataBank;

// The run's years of one VAM file as values, from byte `first` of the file on.
struct YearCache {
  const DataBank* bank = nullptr;
  int64_t first = 0;
  std::vector<float> values;

  // The cached values of the `n` values at `offset` of `of`'s file, or null.
  float* Find(const DataBank* of, int64_t offset, size_t n) {
    if (of == nullptr || of != bank || offset < first || (offset - first) % 4 != 0) return nullptr;
    size_t at = static_cast<size_t>((offset - first) / 4);
    if (at > values.size() || n > values.size() - at) return nullptr;
    return values.data() + at;
  }
};

// The cache UseYearCache fills; empty while it is switched off.
extern YearCache yearCache;

void UseYearCache(bool on);
