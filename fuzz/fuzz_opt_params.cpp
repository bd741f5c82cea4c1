// Fuzzes the optimisation parameter file reader against a fixed table of four
// equations; the parameter list it leaves must be consistent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/console.h"
#include "optim/opt_params.h"

namespace {

// Equation 2, "gdp", has no coefficients, so no slot can pass the range check below for it, while
// equation 3 takes slots 0 to 4.
CoefficientTable MakeTable() {
  CoefficientTable t;
  t.equationCount = 4;
  t.equationTypes = {'s', 'x', 'x', 's'};
  t.coefficientCounts = {3, 2, 0, 5};
  t.equationNames = {"pce", "imp", "gdp", "inv"};
  t.rho.assign(4, 0.0f);
  t.SEE.assign(4, 0.0f);
  AllocateCoefficients(&t);
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  static const CoefficientTable table = MakeTable();
  ScopedConsole console;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // An input of zero bytes is read through an empty temporary file, since fmemopen may refuse a
  // size of zero. Otherwise the stream reads the buffer of bytes itself, which must outlive it.
  FILE* file = bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "r");
  if (file == nullptr) return 0;
  ParameterList list;
  ReadOptimizationSpec(file, table, &list);
  std::fclose(file);

  size_t n = static_cast<size_t>(list.parameterCount);
  // A negative count has to be caught here, as its cast to size_t makes n huge. The lists run in
  // parallel: one index i describes one parameter across them.
  if (list.parameterCount < 0 || list.parameterNames.size() != n ||
      list.parameterEquations.size() != n || list.parameterSlots.size() != n ||
      list.parameterSteps.size() != n)
    std::abort();
  if (n > 0 && static_cast<long>(n) > list.maxParameters) std::abort();
  if (list.objectiveName.size() > 60) std::abort();
  for (size_t i = 0; i < n; ++i) {
    int e = list.parameterEquations[i];
    if (e < 0 || e >= table.equationCount) std::abort();
    // The test above has to come first, as e indexes the table here.
    if (list.parameterSlots[i] < 0 || list.parameterSlots[i] >= table.coefficientCounts[e])
      std::abort();
    if (!(list.parameterSteps[i] != 0.0f)) std::abort();
    if (list.parameterNames[i] != table.equationNames[e]) std::abort();
  }
  return 0;
}
