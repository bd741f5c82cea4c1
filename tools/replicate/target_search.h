// The search for an instrument's path that makes a target series follow a
// given path: for each target year in order, a secant search on the
// instrument's value that year, each trial a kivo run of the folder with the
// instrument as one fix (tools/replicate/shock_runs.h) and the years before held at the
// values found. Trials run in scratch folders up to the year searched; only
// the final run, over the run's years, leaves a folder.
#pragma once

#include <string>
#include <vector>

#include "replicate/shock_runs.h"

// The target path as given: "2025:1500,2026:1530", a CSV file of year,value,
// or "growth:R[:FIRST[-LAST]]" (R percent a year from the value of the year
// before FIRST in a run without the instrument).
struct TargetPath {
  std::vector<int> years;  // consecutive
  std::vector<double> values;
  bool growth = false;
  double rate = 0;  // percent a year
};

// Reads PATH; `first` and `last` are the run's forecast year and last year,
// the growth path's defaults. Returns 0, or 2 with *err.
int ReadTargetPath(const std::string& text, int first, int last, TargetPath* path,
                   std::string* err);

struct TargetRequest {
  ShockRequest run;        // runDir, configName and kivo
  std::string instrument;  // a fix without its years and values: "invtot c", "pce 3 c"
  std::string target;      // a macro series or a vector element: "gdp", "out3"
  TargetPath path;
  double tolerance = 1e-4;  // relative to the target value (absolute when it is 0)
  long maxIterations = 20;  // runs per year
  std::string outDir;
};

struct TargetYear {
  int year = 0;
  double target = 0;
  double value = 0;    // the instrument's value found (the closest when not met)
  double reached = 0;  // the target series that value gives, in the final run
  int iterations = 0;  // runs made for the year
  bool met = false;
  std::string why;  // when not met: what stopped the search
};

struct TargetResult {
  std::string instrumentFix;  // the fix the final run holds
  std::string folder;         // the final run's folder
  std::vector<TargetYear> years;
};

// The folder the final run leaves in DIR.
inline constexpr const char* kTargetRunFolder = "run";

// The fix of the instrument over the years from `first` with `values`.
std::string InstrumentFix(const std::string& instrument, int first,
                          const std::vector<double>& values);

// Runs the search and the final run. Returns 0 when every year is met, 1 when
// one is not (the result and the folder are complete even so) or a run
// failed, 2 with *err for a request that cannot be run, 128 + the signal
// after SIGINT or SIGTERM (nothing left in DIR).
int SearchTarget(const TargetRequest& request, TargetResult* result, std::string* err);
