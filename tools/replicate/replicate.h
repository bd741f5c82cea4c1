// Replications of a stochastic run: copies of a run folder's inputs, one
// folder each, run by kivo with seeds S + 1, S + 2, ... as child processes, a
// number at a time; or the command lines that run them one by one under
// another engine (GNU parallel, a Slurm job array).
#pragma once

#include <cstdint>
#include <string>

struct ReplicateRequest {
  std::string runDir;      // the run folder, only read
  std::string configName;  // its run configuration, by name in runDir
  std::string outDir;      // made when missing; holds rep-0001, rep-0002, ...
  std::string kivo;        // the kivo program
  long runs = 0;
  uint32_t seed = 0;  // replication k runs with seed + k
  long jobs = 1;
  long only = 0;          // with 1..runs: that replication alone
  bool progress = false;  // a progress line on standard error
};

// Runs the replications that are not complete yet. Returns 0 when all are
// complete, 1 when one could not be made or run (each reported on standard
// error with its folder and log), 130 or 143 after SIGINT or SIGTERM (the
// running children are stopped; their folders stay incomplete).
int RunReplications(const ReplicateRequest& request);

// Writes to `jobsFile` one shell command line per replication, each running
// that replication alone through `dataTool` (this program) with its
// arguments quoted for the shell. Returns 0, or 1 with a message.
int EmitReplicationJobs(const ReplicateRequest& request, const std::string& dataTool,
                        const std::string& jobsFile);

// The checks both make before anything is written: the configuration draws
// coefficients and every store lies in the run folder. Returns 0, or 1 with a
// message on standard error.
int CheckReplicableRun(const ReplicateRequest& request);

// `text` quoted for a POSIX shell: in single quotes unless it holds only
// characters that need none.
std::string ShellQuote(const std::string& text);
