#include "driver/input_check.h"

#include <cstdio>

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

CheckReport CheckAllInputs(const std::string& configName) {
  CheckInputs inputs;
  inputs.config.file = configName;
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
