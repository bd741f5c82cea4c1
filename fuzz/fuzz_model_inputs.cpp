// Fuzzes the model's fixed-name text inputs: an equation file ("pce.eqn",
// "import.eqn"), the solution order "triang.iv" and the consumption spread
// "PCESpread.dat". The input is written as each file of a scratch folder in
// turn; the equation set is then read through its accessors and the import
// equations are evaluated on outputs of 8 sectors. Readers that end the
// program on a malformed file run in a child.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "arrays/ivector.h"
#include "arrays/vector.h"
#include "base/console.h"
#include "base/run_settings.h"
#include "base/scanners.h"
#include "model/equation.h"
#include "model/model_objects.h"
#include "store/declared_vars.h"
#include "support/child_run.h"
#include "support/scratch_files.h"

namespace {

constexpr int16_t kSectors = 8;

// An equation file's header sizes its arrays (capacity x coefficients); a
// header asking for more than 2^22 cells is left out, as it only measures the
// machine's memory.
bool HeaderFits(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (f == nullptr) return true;
  char line[kScanLineSize] = {};
  int16_t pos = 0;
  int16_t header[2] = {0, 0};
  if (std::fgets(line, kScanLineSize, f) != nullptr) {
    for (int16_t& h : header) NextInteger(h, f, line, pos);
  }
  std::fclose(f);
  return int64_t{header[0] > 0 ? header[0] : 0} * (header[1] > 0 ? header[1] : 0) <= (1 << 22);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder("fuzz_model_inputs");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScopedConsole console;  // pauses see the end of input
  WriteInputFile("import.eqn", data, size);
  if (HeaderFits(data, size))
    RunInChild([] {
      Equation eq;
      if (eq.load("import.eqn", 0) != 0) return;
      for (int16_t i = 0; i <= eq.capacity + 1 && i < 64; ++i) {
        eq.type(i);
        eq.sector(i);
        eq.coefficientsOf(i);
      }
      Vector outputs(kSectors, 1);
      outputs.fill(100.0f);
      im.Release();
      im.resize(kSectors, 1, 1, 1);
      im.fill(5.0f);
      UseData = 'y';
      FirstYear = 2000;
      ForecastYear = 2000;
      currentYear = 2001;
      FinalPass = 'y';
      eq.importfunc(outputs);
    });

  WriteInputFile("triang.iv", data, size);
  RunInChild([] {
    IVector order;
    order.resize(kSectors, 1, 0, 0);
    order.readFromFile("triang.iv");
  });
  WriteInputFile("PCESpread.dat", data, size);
  RunInChild([] {
    Vector spread;
    spread.resize(kSectors, 1, 1, 1);
    spread.readFromFile("PCESpread.dat");
  });
  return 0;
}
