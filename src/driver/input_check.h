// `kivo CONFIG --check`: reads every input the run would read, strictly, and
// reports every problem at once; nothing runs and nothing is written.
//
// The checkers run in a fixed order over one CheckInputs, each adding what it
// finds to one CheckReport. A module that brings a new input adds one
// function `void CheckSomething(CheckInputs&, CheckReport&)` and one line in
// the checker table of input_check.cpp.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/check_report.h"
#include "driver/config_check.h"

class VamFile;

// Destroys a VAM file opened for the check without writing its header back.
struct CheckedVamDelete {
  void operator()(VamFile* vam) const;
};

struct LastDataLine {
  int year = 0;
  int line = 0;  // line of "lastdata" that gives it
};

// What the checkers learn and share, in the order they run.
struct CheckInputs {
  CheckedConfig config;
  bool forRun = false;  // the plain run's gate: the run itself says what a rerun starts from
  bool vamOpened = false;
  std::unique_ptr<VamFile, CheckedVamDelete> vam;  // open while the checkers run
  int vamFirstYear = 0;
  int vamLastYear = 0;
  int sectors = 0;                               // rows of AM in the VAM file; 0 when unknown
  std::set<std::string> vamEntries;              // the VAM file's directory names
  std::map<std::string, LastDataLine> lastData;  // first line of each name in "lastdata"
  std::vector<std::pair<std::string, long>> equations;  // heart.dat: name, coefficients
};

using InputChecker = void (*)(CheckInputs& inputs, CheckReport& report);

// Runs every checker on the configuration `configName` and the inputs it
// names, in the working directory. `forRun` leaves out what the run says
// itself without reading a file more (whether the VAM file holds an earlier
// run's results, which takes a hash of it).
CheckReport CheckAllInputs(const std::string& configName, bool forRun = false);

// Checks, prints the findings and a closing count on standard output and
// returns 0 when no error was found (warnings alone keep 0), else 1.
int RunInputCheck(const std::string& configName);

// The status of a plain run that refuses inputs it would misread.
constexpr int kMisreadInputStatus = 6;

// The plain run's look at its inputs before it writes anything. The findings
// go to standard error (what the checkers' readers print too, so standard
// output stays the run's own). Returns kMisreadInputStatus when an error is
// one the run would pass over without a word and `lenient` is false, else -1:
// the run goes on, and reports what it reports itself.
int GateRun(const std::string& configName, bool lenient);
