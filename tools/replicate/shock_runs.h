// A set of shock runs: a base run of a run folder and one run per shock, each
// in a folder of its own, the shock being one fix written in the fix text
// language (tools/formats/fix_text.h) joined to the folder's own fixes. The folders
// are made and marked as replications are (tools/replicate/replicate.h): a complete run
// is skipped when the command runs again, and a folder made from other inputs
// is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/fix_text.h"
#include "replicate/run_jobs.h"

// The folder of run k: "base" for 0, "shock-001" for 1, ...
std::string ShockFolderName(long k);
// The file in each run's folder that holds its shock (a comment for the base).
inline constexpr const char* kShockFile = "shock.txt";

// A shock as read: a vector fix or a macro fix.
struct Shock {
  bool isMacro = false;
  VectorFixText vector;
  MacroFixText macro;
};

// Reads shock k (from 1): the one fix `text` holds, a vector fix or a macro
// fix, whichever it reads as. Returns 0, or 2 with *err naming the shock.
int ReadShock(const std::string& text, long k, Shock* shock, std::string* err);

struct ShockRequest {
  std::string runDir;      // the run folder, only read
  std::string configName;  // its run configuration, by name in runDir
  std::string outDir;      // made when missing
  std::string kivo;        // the kivo program
  std::vector<std::string> shocks;
  long jobs = 1;
  long only = -1;  // 0..shocks: that run alone; -1 for all
  bool progress = false;
};

// One run's input files: names in the folder and their bytes.
// One input file of a run: a run's inputs are written as a replication's are.
using ShockInput = RunInput;

// The inputs of every run, the base first: the run folder's inputs, with each
// shock compiled into a fix bank beside the folder's own fixes. When any shock
// is of a kind of fix the folder has no bank of, every run, the base too, gets
// a bank of that kind (empty for the base), so that the runs differ by the
// shock alone. *notes receives lines that say what was taken from where.
// Returns 0, or 1 or 2 (a shock that does not read) with *err.
int PrepareShockInputs(const ShockRequest& request, std::vector<std::vector<ShockInput>>* runs,
                       std::string* notes, std::string* err);

// Runs what is not complete yet, `jobs` at a time. Returns 0 when every run
// is complete, 1 when one failed (each reported with its folder and log),
// 128 + the signal after SIGINT or SIGTERM.
int RunShockSet(const ShockRequest& request, const std::vector<std::vector<ShockInput>>& runs);

// Writes one shell command line per run to `jobsFile`, each running that run
// alone (--only K) through `dataTool`. Returns 0, or 1 with a message.
int EmitShockJobs(const ShockRequest& request, const std::string& dataTool,
                  const std::string& jobsFile);
