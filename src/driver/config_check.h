// Strict reading of the run configuration file for `kivo CONFIG --check`.
// The run's own reader (run_config.h) stays as it is; this one reads the same
// sixteen lines, reports every problem with its line and column, and keeps the
// values converted as the run converts them for the other checkers.
#pragma once

#include <string>

#include "base/check_report.h"

inline constexpr int kConfigLines = 16;

struct CheckedConfig {
  bool opened = false;
  std::string file;                  // the configuration file's name as given
  std::string values[kConfigLines];  // each value as the run reads it (not padded)
  bool present[kConfigLines] = {};   // the line was there and had a value
  bool yearsValid = false;           // lines 2 to 4 are years
  int firstYear = 0;
  int lastYear = 0;
  int forecastYear = 0;
  char useData = 'y';
  std::string fixBank;       // trimmed, as given (".fin" not added)
  std::string macroFixBank;  // trimmed; "none" for no macro fixes
  std::string vamFile;       // trimmed, ".vam" added when it has no '.'
  std::string macroBank;     // trimmed; "none" for no macro bank
  std::string optimizeSpec;  // trimmed; "" when optimisation is off
  int stochasticRuns = 0;    // after the draw-flag rule
};

// Reads `path` strictly into *config and adds what is wrong to `report`.
void CheckConfigFile(const std::string& path, CheckReport& report, CheckedConfig* config);

// The setting of configuration line `line` (1..16), for messages.
const char* ConfigSettingName(int line);
