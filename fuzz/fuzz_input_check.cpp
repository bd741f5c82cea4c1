// Fuzzes the strict readers of `kivo CONFIG --check`. The input holds the
// texts of the checked files separated by NUL bytes, in the order of kFiles;
// a missing part leaves that file absent. No store exists, so the checkers of
// the text files run on their own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/input_check.h"

namespace {

const char* const kFiles[] = {"kivo.cfg", "sectors.ttl", "triang.iv", "PCESpread.dat", "lastdata",
                              "pce.eqn",  "import.eqn",  "heart.dim", "heart.dat",     "opt.spc"};

void Setup() {
  std::freopen("/dev/null", "w", stdout);
  char tmpl[] = "/tmp/fuzz_input_check_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (const char* name : kFiles) {
    std::remove(name);
    if (at > input.size()) continue;
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    std::fwrite(input.data() + at, 1, end - at, f);
    std::fclose(f);
    at = end + 1;
  }
  CheckReport report = CheckAllInputs("kivo.cfg");
  // Every finding names a file.
  for (const Finding& f : report.findings) {
    if (f.file.empty()) std::abort();
  }
  return 0;
}
