/*
 * Loads one span of years from vamFiles[0], with bounds taken from the run settings and matids,
 * which must therefore be set first; an early return leaves the cache empty, so Find gives null.
 */
#include "store/year_cache.h"

#include <cstdio>
#include <new>

#include "base/run_settings.h"
#include "store/bytes.h"
#include "store/declared_vars.h"
#include "store/tseries.h"
#include "store/vam_file.h"

YearCache yearCache;

void UseYearCache(bool on) {
  yearCache = YearCache();
  KeepSeriesCopies(on);
  if (!on) return;
  VamFile& vam = vamFiles[0];
  FILE* f = vam.openFile();
  if (f == nullptr) return;
  int longestLag = 0;
  for (int k = 0; k < matcount; ++k) {
    if (matids[k].type == 'l' && matids[k].lags > longestLag) longestLag = matids[k].lags;
  }
  // A lag record that falls back to the year before FirstYear reaches this far: with FirstYear
  // 2000 and lag 3, back to 1996.
  int from = FirstYear - longestLag - 1;
  int to = LastYear;
  if (from < vamFirstYear) from = vamFirstYear;
  if (to > vamLastYear) to = vamLastYear;
  int64_t first = vam.valueOffset(from, 0);
  int64_t last = vam.valueOffset(to, 0);
  if (first < 0 || last < first || fseek(f, static_cast<long>(first), SEEK_SET) != 0) return;
  // The difference stops where the last year begins, so nnpy adds that year's own values.
  size_t n = static_cast<size_t>((last - first) / 4) + static_cast<size_t>(vam.nnpy);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(n * 4);
    yearCache.values.resize(n);
  } catch (const std::bad_alloc&) {
    yearCache = YearCache();  // too large to hold: every value comes from the file
    return;
  }
  // A file cut short holds fewer values; the rest are read (and fail) as before.
  size_t got = fread(bytes.data(), 4, n, f);
  yearCache.values.resize(got);
  for (size_t i = 0; i < got; ++i) yearCache.values[i] = GetF32(bytes.data() + 4 * i);
  yearCache.bank = &vam;
  yearCache.first = first;
}
