#include "support/scratch_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

void EnterScratchFolder(const char* prefix) {
  std::freopen("/dev/null", "w", stdout);
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
}

void WriteInputFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

bool WriteBankInputFiles(const char* base, const uint8_t* data, size_t size) {
  if (size < 2) return false;
  size_t indexSize = static_cast<size_t>(data[0] | (data[1] << 8));
  if (indexSize > size - 2) indexSize = size - 2;
  WriteInputFile((std::string(base) + ".ind").c_str(), data + 2, indexSize);
  WriteInputFile((std::string(base) + ".bnk").c_str(), data + 2 + indexSize, size - 2 - indexSize);
  return true;
}
