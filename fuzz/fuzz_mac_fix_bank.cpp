// Opens a macro fix bank made of the fuzz input and reads every fix's name,
// text, start year, values and rho.
//
// Input: 2 bytes (little-endian) giving the length L of the index file, L
// bytes of index file, the rest bank file. Seeds are banks written by
// tools/mac_fix_bank_writer in this layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "store/mac_fix_bank.h"

namespace {

char scratch[] = "/tmp/fuzz_mac_fix_bank_XXXXXX";

void RemoveScratch() {
  std::filesystem::remove_all(scratch);
}

std::string Base() {
  static std::string base = [] {
    if (mkdtemp(scratch) == nullptr) abort();
    atexit(RemoveScratch);
    return std::string(scratch) + "/mfix";
  }();
  return base;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) fwrite(data, 1, size, f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t indexSize = static_cast<size_t>(data[0] | (data[1] << 8));
  if (indexSize > size - 2) indexSize = size - 2;
  WriteFile(Base() + ".ind", data + 2, indexSize);
  WriteFile(Base() + ".bnk", data + 2 + indexSize, size - 2 - indexSize);
  ScopedConsole console;
  FILE* sink = freopen("/dev/null", "w", stdout);
  (void)sink;
  MacFixBank bank;
  if (bank.open(Base()) != 0) return 0;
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
