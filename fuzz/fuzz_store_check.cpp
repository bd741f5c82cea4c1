// Fuzzes the store and fix-bank parts of `kivo CONFIG --check`: the VAM file,
// the macro bank, the vector fix bank with "groups.bin" and the macro fix
// bank, under a fixed configuration and fixed text inputs. The input holds
// the stores in the order of kStores (see WriteInputParts). Every finding
// names a file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/check_report.h"
#include "driver/input_check.h"
#include "support/scratch_files.h"

namespace {

const std::vector<std::string> kStores = {"model.vam",  "macro.bnk", "macro.ind", "fixes.fin",
                                          "groups.bin", "mfix.bnk",  "mfix.ind"};

void WriteText(const char* name, const std::string& text) {
  WriteInputFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder("fuzz_store_check");
  const char* values[] = {"Check run", "2001",  "2003",  "2002", "0",    "y", "fixes", "mfix",
                          "model",     "macro", "32000", "25",   "none", "0", "n",     "n"};
  std::string config;
  for (int i = 0; i < 16; ++i)
    config += "Setting " + std::to_string(i + 1) + ";" + values[i] + "\n";
  WriteText("kivo.cfg", config);
  std::string sectors;
  for (int i = 1; i <= 3; ++i) sectors += "Sector " + std::to_string(i) + "         e\n";
  WriteText("sectors.ttl", sectors);
  WriteText("triang.iv", "order\n1 2 3\n");
  WriteText("PCESpread.dat", "spread\n.3 .3 .4\n");
  WriteText("lastdata", "out 2000\n");
  WriteText("pce.eqn", "0 3 0\n");
  WriteText("import.eqn", "0 2 0\n");
  WriteText("heart.dim", "1\nx1\n");
  WriteText("heart.dat", "gdp\ncoeff =\n1\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInputParts(data, size, kStores);
  CheckReport report = CheckAllInputs("kivo.cfg");
  for (const Finding& f : report.findings) {
    if (f.file.empty()) std::abort();
  }
  return 0;
}
