#include "driver/input_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/console.h"
#include "driver/coefficient_check.h"
#include "driver/fix_check.h"
#include "driver/model_input_check.h"
#include "driver/store_check.h"

namespace {

void CheckConfiguration(CheckInputs& inputs, CheckReport& report) {
  CheckConfigFile(inputs.config.file, report, &inputs.config);
}

// The stores come before the text inputs: the VAM file gives the number of
// sectors and the names that "lastdata" may give.
const InputChecker kCheckers[] = {
    CheckConfiguration,    CheckVamFile,          CheckMacroBank,     CheckFixBanks,
    CheckFixDefinitions,   CheckSectorTitles,     CheckSolutionOrder, CheckConsumptionSpread,
    CheckLastData,         CheckFixYears,         CheckEquationFiles, CheckForecastYear,
    CheckCoefficientFiles, CheckOptimisationFile,
};

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

CheckReport CheckAllInputs(const std::string& configName, bool forRun) {
  CheckInputs inputs;
  inputs.config.file = configName;
  inputs.forRun = forRun;
  CheckReport report;
  for (InputChecker checker : kCheckers) {
    checker(inputs, report);
    // Without the configuration no other input is known.
    if (!inputs.config.opened) break;
  }
  return report;
}

int RunInputCheck(const std::string& configName) {
  CheckReport report = CheckAllInputs(configName);
  std::string text = report.Format();
  std::fputs(text.c_str(), stdout);
  if (report.errors() == 0 && report.warnings() == 0) {
    std::printf("kivo --check: %s and every input it names are clean.\n", configName.c_str());
  } else {
    std::printf("kivo --check: %s, %s in %s and the inputs it names.\n",
                Plural(report.errors(), "error").c_str(),
                Plural(report.warnings(), "warning").c_str(), configName.c_str());
  }
  std::fflush(stdout);
  return report.errors() > 0 ? 1 : 0;
}

int GateRun(const std::string& configName, bool lenient) {
  // The readers the checkers share with the run print what they refuse and
  // may pause; the run says the same when it gets there, so the check's own
  // reading is silent and takes no key from standard input.
  CheckReport report;
  {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && savedOut >= 0 && savedErr >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    ScopedConsole noKeys;
    report = CheckAllInputs(configName, true);
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOut >= 0) dup2(savedOut, STDOUT_FILENO);
    if (savedErr >= 0) dup2(savedErr, STDERR_FILENO);
    for (int fd : {savedOut, savedErr, null})
      if (fd >= 0) close(fd);
  }
  const int silent = report.silentErrors();
  // A configuration the start-up cannot read, or whose stores it cannot
  // find, ends with the start-up's own message and hint: the rest of the
  // report is about files it would not come to. Other problems the run
  // reports itself are shown as hints.
  for (const Finding& f : report.findings) {
    if (silent == 0 && f.runReports && f.file == configName) return -1;
  }
  if (report.findings.empty()) return -1;
  std::fputs(report.Format().c_str(), stderr);
  if (silent > 0 && !lenient) {
    std::fprintf(stderr,
                 "kivo: the run would read %s above into other values than written, without a "
                 "word; nothing was run or written (status %d). Correct the files, or run "
                 "kivo %s --lenient to read them as they are.\n",
                 silent == 1 ? "the error" : (std::to_string(silent) + " of the errors").c_str(),
                 kMisreadInputStatus, configName.c_str());
    return kMisreadInputStatus;
  }
  if (silent > 0) {
    std::fprintf(stderr, "kivo --lenient: the run goes on and reads the files as they are.\n");
  }
  std::fflush(stderr);
  return -1;
}
