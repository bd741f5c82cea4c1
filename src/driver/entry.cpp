#include "driver/entry.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/run_options.h"
#include "base/run_settings.h"
#include "driver/run_config.h"
#include "driver/start_up.h"
#include "model/model_run.h"
#include "optim/coefficients.h"

namespace {

long SystemSeconds() {
  return static_cast<long>(std::time(nullptr));
}

WallClock g_clock = SystemSeconds;

}  // namespace

void SetWallClock(WallClock clock) {
  g_clock = clock != nullptr ? clock : SystemSeconds;
}

std::string DefaultConfigName(const char* program) {
  std::string name = program != nullptr ? program : "";
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".cfg";
}

int KivoMain(int argc, char** argv) {
  long start = g_clock();
  ConfigFileName = DefaultConfigName(argc > 0 ? argv[0] : "kivo");
  if (argc > 1) ConfigFileName = argv[1];
  std::string optionError;
  std::vector<std::string> optionWarnings;
  if (!ParseRunOptions(argc, argv, 2, &TheRunOptions, &optionError, &optionWarnings)) {
    std::fprintf(stderr, "kivo: %s\n", optionError.c_str());
    return 2;
  }
  for (const std::string& w : optionWarnings) std::fprintf(stderr, "kivo: %s\n", w.c_str());
  std::printf("Config file: %s\n", ConfigFileName.c_str());

  if (StartUp() == -1) return 1;

  equationCount = readDimensions();
  if (StochasticRuns != 0) {
    stochasticSetUp();
  } else {
    deterministicSetUp();
  }
  RunModel();

  long end = g_clock();
  std::printf("Total execution time: %.0f seconds\n", static_cast<double>(end - start));
  return 0;
}
