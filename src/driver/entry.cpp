/*
 * Takes one command line through to an exit status. KivoMain answers the stand-alone options,
 * parses the rest, and lets the input check or the gate refuse before anything of a run is set up.
 * Evaluating an expression branches off next, before a run record is begun. A model run then keeps
 * a fixed order: record, commit, start-up, coefficient files, BeginRun, RunModel, FinishProgram.
 * The configuration name and the options are globals, set before the steps that use them.
 */
#include "driver/entry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/interrupts.h"
#include "base/run_options.h"
#include "base/run_settings.h"
#include "base/support.h"
#include "driver/input_check.h"
#include "driver/run_commit.h"
#include "driver/run_config.h"
#include "driver/run_record.h"
#include "driver/start_up.h"
#include "expr/eval_entry.h"
#include "model/model_run.h"
#include "model/verify.h"
#include "optim/coefficients.h"
#include "optim/random_draws.h"

namespace {

long SystemSeconds() {
  return static_cast<long>(std::time(nullptr));
}

// KivoMain reads it at its start and again after the model, and prints the difference.
WallClock g_clock = SystemSeconds;

// Printed with fputs, so a percent sign would need no doubling. The status list repeats numbers
// returned by KivoMain, so the two must change together.
const char kUsage[] =
    "Usage: kivo [CONFIG [OPTION...]]\n"
    "       kivo --help | --version\n"
    "\n"
    "Runs the model over the years of the run configuration CONFIG (default: the\n"
    "program's name with .cfg, kivo.cfg) in the current folder. A configuration\n"
    "file named like an option is given with its folder: kivo ./--help\n"
    "\n"
    "Before it writes anything a run checks its inputs as --check does and shows\n"
    "what it finds on standard error.\n"
    "\n"
    "Options after CONFIG:\n"
    "  --check        read every input strictly, report every problem, run nothing\n"
    "  --strict       --check first; then run, and end with status 5 when the run\n"
    "                 printed failure messages\n"
    "  --lenient      run even when the check finds inputs that the run would read\n"
    "                 into other values than written (the findings are still shown)\n"
    "  --no-backup    keep no NAME.bak copies of the VAM file and the macro bank\n"
    "                 (NAME.orig, the data before the folder's first run, is kept)\n"
    "  --out DIR      run on copies of the stores in DIR (made if absent) and put\n"
    "                 the results and kivo-run.json there; the folder's files are\n"
    "                 only read\n"
    "  --verify       compare each year's solution with a dense solve\n"
    "  --fix-log FILE write every fix applied to FILE as CSV\n"
    "  --seed S       start the random draws from seed S (0 to 4294967295)\n"
    "  --no-year-cache  let the optimiser's trial runs read every year from the\n"
    "                 files instead of from memory (the results are the same)\n"
    "  --eval TEXT    after start-up, print the series of the expression TEXT for\n"
    "                 the run's last year, and run nothing (status 1 when it fails)\n"
    "\n"
    "A run works on copies of its stores and puts them in place when it ends; one\n"
    "that is killed leaves them as they were. One run at a time: a second refuses.\n"
    "--check and --eval write nothing. kivo-run.json records every run; kivo-data\n"
    "restore . puts back the stores of before the folder's first run.\n"
    "\n"
    "Exit status:\n"
    "  0  the run completed; --check found no error (warnings allowed)\n"
    "  1  a fatal error (configuration, stores, memory, a file that could not be\n"
    "     written), ESC at a pause, another run holding the stores, or --check\n"
    "     found errors\n"
    "  2  an option without its value, or with a bad one\n"
    "  3  heart.dim or heart.dat missing\n"
    "  4  heart.dat malformed\n"
    "  5  a --strict run completed but printed failure messages\n"
    "  6  the inputs hold errors that the run would misread without a word (the\n"
    "     check's report is on standard error); nothing was run or written\n"
    "  130, 143  ended by SIGINT or SIGTERM (a year being written completes first;\n"
    "     before the run has begun, at once with nothing changed)\n"
    "  141  the same for SIGPIPE: the reader of standard output went away\n";

// The options that stand alone before any configuration file; -1 when argv[1] is none.
int StandAloneOption(int argc, char** argv) {
  if (argc < 2) return -1;
  // Only an exact match of the first argument counts, so "./--help" still goes through as a
  // configuration name.
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("kivo %s\n", kKivoVersion);
    return 0;
  }
  return -1;
}

// After a failed start-up, a hint at five slips: an option given before the
// configuration file (kivo --check), a run folder given instead of its
// configuration, a configuration named without its .cfg,
// a configuration in another folder, whose files are looked for in the
// current folder all the same, and a start in a folder of text sources whose
// stores have not been made.
void StartUpHint(int argc, char** argv) {
  // The hints are tried in turn and the first that fits ends the function, so at most one is
  // printed. A readable file whose name starts with '-' is a real configuration and gets no hint
  // here.
  if (argc > 1 && argv[1][0] == '-' && !FileReadable(argv[1])) {
    std::fprintf(stderr,
                 "kivo: %s was taken as the name of the configuration file; options come after "
                 "it: kivo %s %s (kivo --help lists them)\n",
                 argv[1], DefaultConfigName(argv[0]).c_str(), argv[1]);
    return;
  }
  struct stat st;
  if (argc > 1 && stat(argv[1], &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr,
                 "kivo: %s is a folder; kivo starts in the run folder and takes its "
                 "configuration file: cd %s && kivo %s\n",
                 argv[1], argv[1], DefaultConfigName(argv[0]).c_str());
    return;
  }
  // For "kivo heart" with only heart.cfg in the folder, the hint is "kivo heart.cfg".
  if (argc > 1 && !FileReadable(argv[1]) && FileReadable(std::string(argv[1]) + ".cfg")) {
    std::fprintf(stderr, "kivo: there is no file %s, but %s.cfg is there: kivo %s.cfg\n", argv[1],
                 argv[1], argv[1]);
    return;
  }
  // With an empty VamFileName there is no store to look for, so this hint and the last one are
  // both passed over.
  if (!VamFileName.empty() && !FileReadable(VamFileName) && FileReadable("layout.txt")) {
    std::fprintf(stderr,
                 "\nkivo: %s is not here, but layout.txt is: this is a folder of text sources; "
                 "make its stores first (scripts/run_sample.sh makes a run folder of them, or "
                 "kivo-data vam create)\n",
                 VamFileName.c_str());
    return;
  }
  // Needs a folder in the configuration's name and a VAM file that is absent here but present
  // there. For "runs/a/kivo.cfg" the folder is "runs/a", and the advice is to start in it with
  // "kivo kivo.cfg".
  size_t slash = ConfigFileName.find_last_of('/');
  if (slash == std::string::npos || VamFileName.empty() || FileReadable(VamFileName)) return;
  const std::string folder = ConfigFileName.substr(0, slash);
  if (!FileReadable(folder + "/" + VamFileName)) return;
  std::fprintf(stderr,
               "\nkivo: the files a configuration names are looked for in the current folder, and "
               "%s is in %s: start kivo there (cd %s && kivo %s)\n",
               VamFileName.c_str(), folder.c_str(), folder.c_str(),
               ConfigFileName.substr(slash + 1).c_str());
}

}  // namespace

void SetWallClock(WallClock clock) {
  g_clock = clock != nullptr ? clock : SystemSeconds;
}

std::string DefaultConfigName(const char* program) {
  std::string name = program != nullptr ? program : "";
  size_t slash = name.find_last_of("/\\");
  // The folder goes before the dot is looked for; otherwise "/opt/v1.2/kivo" would be cut inside
  // the folder's name. Only the last extension is dropped: "kivo.1.exe" gives "kivo.1.cfg". A null
  // program gives just ".cfg".
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".cfg";
}

int KivoMain(int argc, char** argv) {
  int standAlone = StandAloneOption(argc, argv);
  // Status 0 is a real answer here, so only a negative number means go on.
  if (standAlone >= 0) return standAlone;
  // Taken before the parsing and the checks, so the reported total includes them.
  long start = g_clock();
  ConfigFileName = DefaultConfigName(argc > 0 ? argv[0] : "kivo");
  if (argc > 1) ConfigFileName = argv[1];
  std::string optionError;
  // Options are parsed from the third argument on, because argv[1] is the configuration file.
  if (!ParseRunOptions(argc, argv, 2, &TheRunOptions, &optionError)) {
    std::fprintf(stderr, "kivo: %s\n", optionError.c_str());
    return 2;
  }
  // Tested before any input is read, so a build that cannot verify ends with status 2 at once.
  if (TheRunOptions.verify && !DenseLuAvailable()) {
    std::fprintf(stderr,
                 "kivo: --verify is not available: this build has no dense LU (Eigen was not"
                 " found when it was built). Install libeigen3-dev and rebuild, or run without"
                 " --verify.\n");
    return 2;
  }
  // Returns before the --strict and --eval branches, so --check wins when they are given together.
  if (TheRunOptions.check) return RunInputCheck(ConfigFileName);
  // Any nonzero result of the check ends a strict run with status 1. A zero falls through to the
  // run.
  if (TheRunOptions.strict && RunInputCheck(ConfigFileName) != 0) return 1;
  // --eval runs no model: the gate guards the runs that write the stores.
  if (!TheRunOptions.strict && !TheRunOptions.evalGiven) {
    // A negative result lets the run go on; zero or more is the exit status to end with.
    if (int refused = GateRun(ConfigFileName, TheRunOptions.lenient); refused >= 0) return refused;
  }
  // Reset after the checks, so that only failure messages from here on can decide the status of a
  // strict run.
  ResetFailureMessageCount();
  // Until the run has begun a signal ends the program at once: nothing of the
  // run is kept by then.
  CatchRunInterrupts();
  if (TheRunOptions.evalGiven) {
    std::printf("Config file: %s\n", ConfigFileName.c_str());
    if (TheRunOptions.seedGiven) SeedRandomDraws(TheRunOptions.seed);
    if (ReadOnlyStartUp() == -1) {
      // Flushed so that what start-up printed comes before the hint on standard error.
      std::fflush(stdout);
      StartUpHint(argc, argv);
      return 1;
    }
    return EvaluateForYear(TheRunOptions.evalText, LastYear);
  }

  // From here on each return of this function goes through FinishProgram, the failures included; a
  // plain return would skip it.
  BeginRunRecord(start, argc, argv);
  InstallRunCommit();
  std::printf("Config file: %s\n", ConfigFileName.c_str());
  // Seeded ahead of start-up and stochasticSetUp, so that no draw made there comes before the
  // seed.
  if (TheRunOptions.seedGiven) {
    SeedRandomDraws(TheRunOptions.seed);
    AddRunRecordField("seed", std::to_string(TheRunOptions.seed));
  }

  if (StartUp() == -1) {
    // Finished before the hint is printed, and the status it returns is the one the program ends
    // with.
    const int status = FinishProgram(1, ExitReason::kFatal);
    std::fflush(stdout);
    StartUpHint(argc, argv);
    return status;
  }
  // The coefficient files can still stop the run (status 3, 4): it begins,
  // and writes, only once they are read.
  equationCount = readDimensions();
  if (StochasticRuns != 0) {
    stochasticSetUp();
  } else {
    deterministicSetUp();
  }
  // Nothing has been solved yet, so a refusal here ends as a fatal error without entering the
  // model.
  if (!BeginRun()) return FinishProgram(1, ExitReason::kFatal);
  RunModel();

  long end = g_clock();
  std::printf("Total execution time: %.0f seconds\n", static_cast<double>(end - start));
  int status = 0;
  ExitReason reason = ExitReason::kCompleted;
  int failures = FailureMessageCount();
  // A pending signal outranks the strict result, even when failures were printed. SIGINT is 2 and
  // gives 130; SIGTERM is 15 and gives 143.
  if (const int sig = PendingInterrupt(); sig != 0) {
    // Every year is stored; the signal cut the last pause short.
    status = 128 + sig;
    reason = ExitReason::kSignal;
  } else if (TheRunOptions.strict && failures > 0) {
    std::printf("kivo --strict: the run printed %d failure message%s; status %d.\n", failures,
                failures == 1 ? "" : "s", kStrictFailureStatus);
    status = kStrictFailureStatus;
    reason = ExitReason::kStrictFailures;
  }
  return FinishProgram(status, reason);
}
