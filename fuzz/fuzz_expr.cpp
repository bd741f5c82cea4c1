// Fuzzes the expression language: the input is an expression text, evaluated
// against a small model (macro series, a VAM file with a declared vector and a
// matrix, two groups) with no console input, so that every continuation and
// prompt meets the end of input at once.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrays/vector.h"
#include "base/console.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "images/vam_writer.h"
#include "store/declared_vars.h"
#include "store/group_home.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_date.h"
#include "store/year_transfer.h"

namespace {

Vector out;
Tseries gdp, x;

void Setup() {
  std::freopen("/dev/null", "w", stdout);
  char tmpl[] = "/tmp/fuzz_expr_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
  VamLayout layout;
  layout.firstYear = 1998;
  layout.lastYear = 2004;
  layout.entries = {{"out", 8, 1, 0, 'v', -1, "", ""}, {"AM", 3, 3, 0, 'm', -1, "", ""}};
  std::vector<float> records(static_cast<size_t>(layout.years() * layout.nnpy()));
  for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<float>(i % 17) - 3.0f;
  std::string err;
  if (!WriteVamFile("hist.vam", layout, records, &err)) std::abort();
  ScopedConsole console;
  if (vamFiles[0].open("hist", 0) != 0 || InitMat(vamFiles[0]) != 0) std::abort();
  declareVector(out, "out", 'y', 'n');
  BankStartDate = VeskDate(2000, 1, 1);
  readYear(2003);
  gdp.name = "gdp";
  gdp.values = {100, 110, 0, 130, 140};
  x.name = "x";
  x.values = {1, kMissingValue, 3};
  SeriesTable = {&gdp, nullptr, &x};
  GroupDefinitions.defns = {{0, 3, {1, 2, 9}, "a"}, {0, 2, {-4, 600}, "odd"}};
  GroupDefinitions.loaded = 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  ScopedConsole console;
  std::string text(reinterpret_cast<const char*>(data), size);
  Chopper reader;
  reader.setInput(text.c_str());
  std::vector<float> result;
  for (int i = 0; i < 4; ++i) {
    macroFixIndex = -1;
    vectorFixIndex = static_cast<int16_t>(i - 2);
    int16_t end = evaluate(reader, result);
    if (result.size() < static_cast<size_t>(SeriesLength())) std::abort();
    if (end == 'e') break;
  }
  return 0;
}
