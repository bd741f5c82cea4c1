// Opens a macro fix bank made of the fuzz input and reads every fix's name,
// text, start year, values and rho.
//
// Input: 2 bytes (little-endian) giving the length L of the index file, L
// bytes of index file, the rest bank file. Seeds are banks written by
// tools/images/mac_fix_bank_writer in this layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/console.h"
#include "store/mac_fix_bank.h"
#include "support/scratch_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder("fuzz_mac_fix_bank");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteBankInputFiles("mfix", data, size)) return 0;
  ScopedConsole console;
  MacFixBank bank;
  if (bank.open("mfix") != 0) return 0;
  std::vector<float> values;
  for (int k = -1; k <= bank.count; ++k) {
    std::string name;
    bank.fixName(k, &name);
    bank.fixText(k);
    int16_t from = bank.startYear(k);
    float v = 0, rho = 0;
    int16_t rs = 0;
    bank.fixValueIn(k, from, &v);
    bank.fixValueIn(k, static_cast<int16_t>(bank.baseYear), &v);
    bank.fixval(k, values);
    bank.readRho(k, &rho, &rs);
  }
  return 0;
}
