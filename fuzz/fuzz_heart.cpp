// Fuzzes the "heart.dim" / "heart.dat" pair: the input is the dimensions file,
// a NUL byte and the coefficient file. Every block is read; the coefficients of
// type 's' equations are drawn; a file read in full is written in the same
// layout and must read back with the same values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/console.h"
#include "optim/coefficient_file.h"
#include "optim/random_draws.h"

namespace {

// fmemopen refuses an empty buffer; an empty temporary file stands in.
FILE* OpenBytes(std::string& bytes) {
  return bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "r");
}

bool ReadAll(FILE* file, const CoefficientTable& table, std::vector<HeartBlock>* blocks) {
  HeartReader reader(file);
  reader.Restart();
  std::string err;
  blocks->clear();
  blocks->resize(table.equationCount);
  for (int16_t i = 0; i < table.equationCount; ++i) {
    if (!reader.ReadBlock(table, i, &(*blocks)[i], &err)) return false;
  }
  return true;
}

bool Printable(float v) {
  return std::isfinite(v) && std::fabs(v) < 1e15f;
}

bool Close(float a, float b, float tolerance) {
  return std::fabs(a - b) <= tolerance * (1.0f + std::fabs(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  ScopedConsole console;  // a pause in the draws sees the end of input
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t split = bytes.find('\0');
  std::string dim = bytes.substr(0, split);
  std::string dat = split == std::string::npos ? std::string() : bytes.substr(split + 1);

  CoefficientTable table;
  std::string err;
  FILE* dim_file = OpenBytes(dim);
  if (dim_file == nullptr) return 0;
  bool ok = ReadDimensionsFrom(dim_file, &table, &err);
  std::fclose(dim_file);
  if (!ok) return 0;
  // Keep the allocations of one input small.
  long values = 0;
  for (int i = 0; i < table.equationCount; ++i) {
    long n = table.coefficientCounts[i];
    values += n + (table.equationTypes[i] == 's' ? n * n : 0);
  }
  if (values > 200000) return 0;
  AllocateCoefficients(&table);

  FILE* dat_file = OpenBytes(dat);
  if (dat_file == nullptr) return 0;
  std::vector<HeartBlock> blocks;
  ok = ReadAll(dat_file, table, &blocks);
  std::fclose(dat_file);
  if (!ok) return 0;

  bool printable = true;
  for (int i = 0; i < table.equationCount; ++i) {
    const HeartBlock& b = blocks[i];
    if (b.coefficients.size() != static_cast<size_t>(table.coefficientCounts[i])) std::abort();
    bool s = table.equationTypes[i] == 's';
    if (s && b.matrix.n != table.coefficientCounts[i]) std::abort();
    for (float v : b.coefficients) printable = printable && Printable(v);
    if (s) {
      printable = printable && Printable(b.rho) && Printable(b.SEE);
      for (int j = 0; j < b.matrix.n; ++j)
        for (int r = 0; r < b.matrix.n; ++r) printable = printable && Printable(b.matrix.m[j][r]);
      std::vector<float> drawn = b.coefficients;
      if (!drawn.empty()) drawCoefficients(drawn.data(), b.matrix.n, b.matrix.m);
    }
  }
  if (!printable) return 0;

  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  for (int i = 0; i < table.equationCount; ++i) {
    WriteHeartBlock(out, table.equationTypes[i], blocks[i].name, blocks[i].coefficients, blocks[i]);
  }
  std::fclose(out);
  std::string written(text, length);
  std::free(text);

  FILE* again = OpenBytes(written);
  std::vector<HeartBlock> reread;
  ok = ReadAll(again, table, &reread);
  std::fclose(again);
  if (!ok) std::abort();
  for (int i = 0; i < table.equationCount; ++i) {
    const HeartBlock& a = blocks[i];
    const HeartBlock& b = reread[i];
    if (a.name != b.name) std::abort();
    for (size_t k = 0; k < a.coefficients.size(); ++k) {
      if (!Close(a.coefficients[k], b.coefficients[k], 1e-6f) &&
          std::fabs(a.coefficients[k] - b.coefficients[k]) > 1e-6f)
        std::abort();
    }
    if (table.equationTypes[i] == 's' && std::fabs(a.rho - b.rho) > 5e-4f * (1 + std::fabs(a.rho)))
      std::abort();
  }
  return 0;
}
