// Fuzzes the "lastdata" reader. The input is the file's text; the directory
// holds a few declared variables (vectors read with flag 'a', a lag matrix and
// a matrix) so that names hit records, and the years set are then used by the
// year transfer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/console.h"
#include "base/run_settings.h"
#include "images/vam_writer.h"
#include "store/declared_vars.h"
#include "store/lastdata.h"
#include "store/vam_file.h"
#include "store/year_transfer.h"

namespace {

Vector out, dep;
Matrix outLags, fm;

// Runs in a scratch folder holding the VAM file and "lastdata".
void Setup() {
  std::freopen("/dev/null", "w", stdout);
  char tmpl[] = "/tmp/fuzz_lastdata_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
  VamLayout layout;
  layout.firstYear = 1995;
  layout.lastYear = 2005;
  layout.entries = {{"out", 3, 1, 2, 'v', -1, "", ""},
                    {"dep", 3, 1, 0, 'v', -1, "", ""},
                    {"FM", 2, 2, 0, 'm', -1, "", ""}};
  std::string err;
  if (!WriteVamFile("hist.vam", layout, {}, &err)) std::abort();
  ScopedConsole console;
  if (vamFiles[0].open("hist", 0) != 0 || InitMat(vamFiles[0]) != 0) std::abort();
  declareVector(out, "out", 'a', 'n');
  declareMatrix(outLags, "out", 'y', 'n');
  declareVector(dep, "dep", 'a', 'n');
  declareMatrix(fm, "FM", 'i', 'n');
  FirstYear = 2000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  ScopedConsole console;  // pauses see the end of input
  FILE* f = std::fopen("lastdata", "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int k = 0; k < matcount; ++k) matids[k].lastDataYear = 0;
  lastdata();
  for (int16_t year = 1999; year <= 2002; ++year) readYear(year);
  return 0;
}
