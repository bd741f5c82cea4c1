// Opens a Vesk bank made of the fuzz input and works it: every series read,
// one written back, one appended, the index rewritten, the names listed.
//
// Input: 2 bytes (little-endian) giving the length L of the index file, L
// bytes of index file, the rest bank file. Seeds are banks written by
// tools/images/vesk_writer in this layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/console.h"
#include "store/vesk_bank.h"
#include "support/scratch_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder("fuzz_vesk_bank");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteBankInputFiles("bank", data, size)) return 0;
  ScopedConsole console;
  VeskBank bank;
  if (bank.open("bank") != 0) return 0;
  std::vector<float> values;
  for (int k = 0; k < bank.count; ++k) bank.readSeries(bank.seriesName(k), values, -1);
  if (bank.count > 0) {
    std::string first = bank.seriesName(0);
    bank.readSeries(first, values, 3);
    bank.writeSeries(first, values, 'n', -1);
  }
  bank.writeSeries("appended", std::vector<float>(4, 1.0f), 'y', -1);
  bank.setName("fuzz");
  FILE* sink = fopen("/dev/null", "w");
  if (sink != nullptr) {
    bank.listNames(sink, "a*", 1);
    fclose(sink);
  }
  return 0;
}
