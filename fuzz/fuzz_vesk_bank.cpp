// Opens a Vesk bank made of the fuzz input and works it: every series read,
// one written back, one appended, the index rewritten, the names listed.
//
// Input: 2 bytes (little-endian) giving the length L of the index file, L
// bytes of index file, the rest bank file. Seeds are banks written by
// tools/vesk_writer in this layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "store/vesk_bank.h"

namespace {

// The bank's two files live in a scratch directory removed at exit.
char scratch[] = "/tmp/fuzz_vesk_bank_XXXXXX";

void RemoveScratch() {
  std::filesystem::remove_all(scratch);
}

std::string Base() {
  static bool made = [] {
    if (mkdtemp(scratch) == nullptr) abort();
    atexit(RemoveScratch);
    return true;
  }();
  (void)made;
  return std::string(scratch) + "/bank";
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
  VeskBank bank;
  if (bank.open(Base()) != 0) return 0;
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
