/*
 * Gives a fuzz target its own working folder and lays the input out there as files. The file names
 * are relative, so EnterScratchFolder must run before the writers. A failed write aborts, so that
 * no reader meets a partial file.
 */
#include "support/scratch_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

void EnterScratchFolder(const char* prefix) {
  std::freopen("/dev/null", "w", stdout);
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  // mkdtemp puts the final name into pattern, which chdir then uses.
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
}

void WriteInputFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

bool WriteBankInputFiles(const char* base, const uint8_t* data, size_t size) {
  if (size < 2) return false;
  // Bytes 05 01 give 5 + 256 = 261; for an input of 100 bytes that is cut to 98, which leaves the
  // .bnk file empty.
  size_t indexSize = static_cast<size_t>(data[0] | (data[1] << 8));
  if (indexSize > size - 2) indexSize = size - 2;
  WriteInputFile((std::string(base) + ".ind").c_str(), data + 2, indexSize);
  WriteInputFile((std::string(base) + ".bnk").c_str(), data + 2 + indexSize, size - 2 - indexSize);
  return true;
}

void WriteInputParts(const uint8_t* data, size_t size, const std::vector<std::string>& names) {
  size_t at = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    size_t slash = name.find('/');
    if (slash != std::string::npos) mkdir(name.substr(0, slash).c_str(), 0755);
    // A file from an earlier input must not stand in for a part that this one leaves absent.
    std::remove(name.c_str());
    const bool last = i + 1 == names.size();
    // Moving at past size makes the later parts absent too, whereas at == size still gives the
    // last part an empty file. With size 6 and a first length of 1, at reaches 5; one byte cannot
    // hold a length, so at becomes 7.
    if (at > size || (!last && size - at < 4)) {
      at = size + 1;
      continue;
    }
    size_t length = size - at;
    if (!last) {
      uint32_t n = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                   static_cast<uint32_t>(data[at + 2]) << 16 |
                   static_cast<uint32_t>(data[at + 3]) << 24;
      at += 4;
      if (n == kAbsentPart) continue;
      length = n < size - at ? n : size - at;
    }
    WriteInputFile(name.c_str(), data + at, length);
    at += length;
  }
}
