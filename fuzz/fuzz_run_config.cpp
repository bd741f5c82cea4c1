// Fuzzes the run configuration and "sectors.ttl" as whole files: the input is
// written as both files of a scratch folder and read by the start-up readers.
// An error in the configuration ends the program, so each reader runs in a
// child. Every outfix code read must be e, d or i.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/console.h"
#include "base/run_settings.h"
#include "driver/run_config.h"
#include "support/child_run.h"
#include "support/scratch_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder("fuzz_run_config");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScopedConsole console;  // pauses see the end of input
  WriteInputFile("kivo.cfg", data, size);
  WriteInputFile("sectors.ttl", data, size);
  ConfigFileName = "kivo.cfg";
  RunInChild([] { ReadConfig(); });
  RunInChild([] {
    OutfixCodes = {' ', 'e'};
    ReadSectorTitles();
    if (OutfixCodes.empty() || OutfixCodes.size() > 501) std::abort();
    for (size_t i = 1; i < OutfixCodes.size(); ++i) {
      char c = OutfixCodes[i];
      if (c != 'e' && c != 'd' && c != 'i') std::abort();
    }
  });
  return 0;
}
