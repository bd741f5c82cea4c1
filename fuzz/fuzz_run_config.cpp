// Fuzzes the run configuration and "sectors.ttl" as whole files: the input is
// written as both files of a scratch folder and read by the start-up readers.
// An error in the configuration ends the program; the exit trap turns that
// into a return. Every outfix code read must be e, d or i.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/console.h"
#include "base/run_settings.h"
#include "driver/run_config.h"
#include "support/exit_trap.h"

KIVO_FUZZ_EXITS_WITHOUT_LEAK_CHECK()

namespace {

void WriteAll(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  char tmpl[] = "/tmp/fuzz_run_config_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScopedConsole console;  // pauses see the end of input
  WriteAll("kivo.cfg", data, size);
  WriteAll("sectors.ttl", data, size);
  ConfigFileName = "kivo.cfg";
  RunTrapped([] { ReadConfig(); });
  OutfixCodes = {' ', 'e'};
  RunTrapped([] { ReadSectorTitles(); });
  if (OutfixCodes.empty() || OutfixCodes.size() > 501) std::abort();
  for (size_t i = 1; i < OutfixCodes.size(); ++i) {
    char c = OutfixCodes[i];
    if (c != 'e' && c != 'd' && c != 'i') std::abort();
  }
  return 0;
}
