// Fuzzes the VAM file reader with its packed matrices. An input is a VAM file
// and a packed-matrix file: a 4-byte little-endian length, that many bytes of
// VAM file, and the rest as "pm.pmx" (the packed name the seeds use). Every
// entry is then read through each path: elements, cells, row loads, single
// values, the listing and the header rewrite.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/console.h"
#include "store/bytes.h"
#include "store/vam_file.h"

namespace {

void WriteFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The packed names inside the file are relative to the working folder, so
// each input is run inside a scratch folder and the fuzzer's own folder is
// restored afterwards.
class InScratchFolder {
 public:
  InScratchFolder() {
    static std::string scratch = MakeScratch();
    if (!getcwd(home_, sizeof home_) || chdir(scratch.c_str()) != 0) std::abort();
  }
  ~InScratchFolder() {
    if (chdir(home_) != 0) std::abort();
  }

 private:
  static std::string MakeScratch() {
    std::freopen("/dev/null", "w", stdout);
    char tmpl[] = "/tmp/fuzz_vam_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    return tmpl;
  }
  char home_[4096];
};

int RunOne(const uint8_t* data, size_t size);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  InScratchFolder folder;
  return RunOne(data, size);
}

namespace {

int RunOne(const uint8_t* data, size_t size) {
  size_t vamSize = static_cast<uint32_t>(GetI32(data));
  if (vamSize > size - 4) vamSize = size - 4;
  WriteFile("f.vam", data + 4, vamSize);
  WriteFile("pm.pmx", data + 4 + vamSize, size - 4 - vamSize);

  ScopedConsole console;  // key waits see the end of input
  VamFile vam;
  if (vam.open("f.vam", 0) != 0) return 0;
  std::vector<float> values;
  for (int i = 0; i < vam.nvecs && i < 20; ++i) {
    std::string name = vam.entryName(i);
    for (int r = 0; r <= 3; ++r) {
      for (int c = 1; c <= 4; ++c) {
        std::string text = name + (r > 0 ? std::to_string(r) + "." : "") + std::to_string(c);
        vam.readSeries(text, values, -1);
      }
      vam.loadcmd(name, 'r', static_cast<int16_t>(r));
    }
    float value = 0;
    vam.GetVecElement(name, 1, static_cast<int16_t>(vam.firstYear), &value);
    vam.GetVecElement(name, static_cast<int16_t>(vam.rows[i]), 5, &value);
  }
  static FILE* sink = std::fopen("/dev/null", "w");
  vam.listNames(sink, "*", 1);
  vam.summary(1);
  vam.setTitle("fuzzed");
  return 0;
}

}  // namespace
