/*
 * Checks the command line of a set of shock runs, prepares the inputs of the runs and then goes
 * one of three ways: it writes job lines, does a single run, or does the whole set and prints the
 * shocks' impact. Run 0 is the base and run K the shock at position K on the command line.
 * Preparation comes before all three ways, so inputs that cannot be prepared stop each of them.
 */
#include "commands/shock_command.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/multipliers.h"
#include "commands/command_line.h"
#include "formats/file_util.h"
#include "replicate/shock_runs.h"

namespace {

int ShockRuns(const Invocation& inv) {
  const Command& c = *inv.command;
  if (!inv.has("out")) return UsageError(c, "name the folder of the runs with --out DIR");
  // The first argument is the run folder, so a single shock already makes two arguments.
  if (inv.args.size() < 2)
    return UsageError(c,
                      "give one shock or more, each one fix in quotes, such as "
                      "'invtot c 2025 10'");
  // Here only starts at -1, not 0, because 0 is a run that can be asked for: the base.
  long jobs = sysconf(_SC_NPROCESSORS_ONLN), only = -1;
  if (jobs < 1) jobs = 1;
  // Three arguments are a folder and two shocks, and --only then accepts 0, 1 or 2.
  const long shocks = static_cast<long>(inv.args.size()) - 1;
  if (IntegerOption(inv, "jobs", 1, 1024, &jobs) != kOk ||
      IntegerOption(inv, "only", 0, shocks, &only) != kOk)
    return kUsage;
  if (inv.has("only") && inv.has("emit-jobs"))
    return UsageError(c,
                      "--only runs one run, --emit-jobs writes the jobs of all: give one of "
                      "them");
  if (shocks > 999) return UsageError(c, "give at most 999 shocks");
  const std::string& runDir = inv.args[0];
  if (!IsFolder(runDir)) return Failure(runDir + " is not a folder; give the run folder to shock");
  ShockRequest request;
  request.runDir = FullPath(runDir);
  request.configName = inv.get("config", "kivo.cfg");
  if (request.configName.empty() || request.configName.find('/') != std::string::npos)
    return UsageError(c, "--config names the run configuration inside RUNDIR, without a folder");
  request.outDir = AbsolutePath(inv.get("out"));
  // Both sides are compared in the form FullPath gives, while the request keeps the form from
  // AbsolutePath.
  if (FullPath(request.outDir) == request.runDir)
    return UsageError(c, "--out must name another folder than the run folder");
  request.kivo = inv.has("kivo") ? inv.get("kivo") : KivoBesideUs();
  // A kivo that is missing or not executable is found here, before any inputs are prepared.
  if (request.kivo.empty() || access(request.kivo.c_str(), X_OK) != 0)
    return Failure("cannot run " +
                   (request.kivo.empty() ? "kivo: it is not beside kivo-data" : request.kivo) +
                   "; name the kivo program with --kivo PATH");
  request.kivo = FullPath(request.kivo);
  request.shocks.assign(inv.args.begin() + 1, inv.args.end());
  request.jobs = jobs;
  request.only = only;
  MultiplierOptions options;
  options.series = SplitSeriesList(inv.get("series"));
  std::vector<std::vector<ShockInput>> runs;
  std::string notes, err;
  // A kUsage status is reported together with the command's usage, any other status as a plain
  // failure.
  if (int status = PrepareShockInputs(request, &runs, &notes, &err); status != 0)
    return status == kUsage ? UsageError(c, err) : Failure(err);
  // The notes are left out when --only is given, so the separate jobs of one set do not each
  // repeat them.
  if (only < 0) std::fputs(notes.c_str(), stdout);
  if (inv.has("emit-jobs")) {
    // Job lines start this same program again, so they need its path. The prepared runs are not
    // handed over: each job comes through this function with its own --only and prepares them
    // itself.
    std::string self = OwnPath();
    if (self.empty()) return Failure("cannot find this program's own path in /proc/self/exe");
    return EmitShockJobs(request, self, inv.get("emit-jobs"));
  }
  // A failed set returns its status. A single run ends here even when it succeeds, since the table
  // compares the base with the shocks and the other runs may not be done.
  if (int status = RunShockSet(request, runs); status != 0 || only >= 0) return status;
  MultiplierSet set;
  int status = CollectMultipliers(request.outDir, options, &set, &err);
  // The runs are done whatever --series names: the table is one command away.
  if (status == kUsage)
    return UsageError(c, err + "; the runs are complete: 'kivo-data multipliers " + request.outDir +
                             " --series LIST' tabulates them");
  if (status != kOk) return Failure(err);
  std::printf("\n%s", MultiplierImpactText(set).c_str());
  return kOk;
}

}  // namespace

const Command& ShockCommand() {
  // The upper bound of 1000 arguments is the run folder and 999 shocks. The lower bound is 1
  // although a shock is required, which lets ShockRuns answer a lone folder with its own message
  // and an example.
  static const Command command = {
      "shock",
      "",
      "RUNDIR --out DIR SHOCK... [--series LIST] [--jobs J] [--config FILE]\n"
      "           [--kivo PATH] [--emit-jobs FILE | --only K]",
      "Run a base run and one run per shock, each in a folder of its own.",
      "\nA SHOCK is one fix in the text of 'fixbank compile' or 'macrofix compile',\n"
      "given as one argument: 'invtot c 2025 10' (10 more investment in 2025),\n"
      "'pce 3 m 2025 1.01' (consumption of sector 3 1 per cent higher). It joins\n"
      "RUNDIR's own fixes, so that the multipliers are taken around its scenario.\n"
      "The base run goes to DIR/base, shock K to DIR/shock-00K, each with a copy\n"
      "of RUNDIR's inputs (as 'replicate' copies them) with the shock compiled in,\n"
      "and the shock in shock.txt. When a shock is of a kind of fix RUNDIR has no\n"
      "bank of, every run, the base too, gets one (empty for the base). Each run is\n"
      "'kivo FILE --no-backup' in its folder, its output in kivo.log; a complete one\n"
      "receives the marker replication.done and is skipped when the command runs\n"
      "again, and a folder made from other inputs (another shock, changed files)\n"
      "is refused. J runs go at a time (all processors unless --jobs gives J).\n"
      "At the end the shocks' impact in their first year is shown for the series of\n"
      "--series (as in 'kivo-data multipliers'). --emit-jobs FILE runs nothing: it\n"
      "writes one shell command line per run (each with --only K, 0 for the base)\n"
      "for GNU parallel or a Slurm job array.\n",
      {{"out", true},
       {"series", true},
       {"jobs", true},
       {"config", true},
       {"kivo", true},
       {"emit-jobs", true},
       {"only", true}},
      1,
      1000,
      ShockRuns};
  return command;
}
