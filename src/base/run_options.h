// Options given after the run configuration file (`kivo CONFIG --check`). The
// plain run takes none; each option adds to the run and changes nothing when
// it is not given. The entry point parses them before start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunOptions {
  bool check = false;      // --check: read every input strictly, report, run nothing
  bool strict = false;     // --strict: --check first, then count failure messages
  bool lenient = false;    // --lenient: run even when the inputs would be misread
  bool noBackup = false;   // --no-backup: keep no NAME.bak of the stores
  bool verify = false;     // --verify: compare each year's solution with a dense LU
  std::string fixLog;      // --fix-log FILE: CSV of every fix applied
  bool seedGiven = false;  // --seed S: the system generator starts from S
  uint32_t seed = 1;

  // --no-year-cache: the optimiser's trial runs read every year from the files.
  bool noYearCache = false;
  // --out DIR: the run works on copies of the stores in DIR, its record
  // goes there, and the folder's own files are only read.
  std::string outDir;
  bool evalGiven = false;  // --eval TEXT: after start-up, evaluate the expression TEXT
  std::string evalText;    // for the run's last year and print its series; run nothing
};

extern RunOptions TheRunOptions;

// Parses the options argv[first..argc-1] into *options. Other words are
// ignored, as the plain program ignores them. Returns true, or false with a
// message in *error for an option without its value or with a bad one, and
// for a word starting with '-' that is no option: a misspelt --check must not
// run the model and write over the stores.
bool ParseRunOptions(int argc, char** argv, int first, RunOptions* options, std::string* error);
