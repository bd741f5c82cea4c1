#include "driver/start_up.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "base/console.h"
#include "base/pauses.h"
#include "base/run_options.h"
#include "base/run_settings.h"
#include "driver/run_config.h"
#include "driver/run_record.h"
#include "driver/store_backup.h"
#include "fixes/fix_log.h"
#include "fixes/macro_fixes.h"
#include "model/model_run.h"
#include "store/declared_vars.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "store/mac_fix_bank.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"
#include "store/vesk_date.h"

void SetDefaults() {
  FinalPass = 'n';
  UseData = 'y';
  ConfigLine12 = 25;
  ConfigLine11 = 32000;
  fixVectorNumber = -1;
}

void MaskFloatingPointExceptions() {
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);  // traps off; they are off by default
#endif
}

void OutOfMemoryHandler() {
  // The free-memory figure is not available here; it is reported as 0.
  std::printf("\n\nWARNING!!\n");
  std::printf("Only %ld bytes left when trying to allocate memory.\n", 0L);
  std::printf("Check your memory available using the DOS mem command\n");
  std::printf("You need at least %d K available to run this program.\n", 350);
  std::printf("Try taking out some TSR's or device drivers to make more memory available.\n");
  std::exit(1);
}

int StartUp() {
  std::set_new_handler(OutOfMemoryHandler);
  SetDefaults();
  MaskFloatingPointExceptions();
  if (ReadConfig() != 0) return -1;  // no other file is open yet
  std::string logError;
  if (!TheRunOptions.fixLog.empty() && !OpenFixLog(TheRunOptions.fixLog, &logError)) {
    std::printf("%s\n", logError.c_str());
    return -1;
  }
  TheConsole().ClearScreen();

  VamFile& vam = vamFiles[0];
  vam.open(VamFileName, 1);
  if (!vam.isOpen()) {
    std::printf("\nCannot open %s for update.", VamFileName.c_str());
    return -1;
  }
  // Nothing is written before this point: the run record notes the files as
  // they were, and the stores are backed up.
  RecordFilesBefore(vam);
  if (!TheRunOptions.noBackup && BackUpFiles(StoreFiles(vam, MacroBankName)) != 0) return -1;
  if (vam.setTitle(RunTitle) != 0) return -1;
  InitMat(vam);
  VectorFixBank.open(FixBankName, vam);
  ReadSectorTitles();
  GroupDefinitions.load();
  VectorFixBank.resolveGroups(GroupDefinitions);

  if (MacroBankName == "none") return 0;

  // A named bank that cannot be used ends the run here: every year would be
  // solved with the macro series missing and written over the VAM file's data.
  if (MacroBank.open(MacroBankName) != 0 || !MacroBank.isOpen()) {
    // The bank is named without its extension: hist for hist.bnk and hist.ind.
    const size_t n = MacroBankName.size();
    const bool extension = n > 4 && (MacroBankName.compare(n - 4, 4, ".bnk") == 0 ||
                                     MacroBankName.compare(n - 4, 4, ".ind") == 0);
    const std::string without =
        extension ? " (without .bnk: " + MacroBankName.substr(0, n - 4) + ")" : "";
    std::printf(
        "\nCannot open the macro bank %s (line 10 of %s); the run stops before any year is read"
        " or written.\nCorrect the name%s, or give none to run without macro series.\n",
        MacroBankName.c_str(), ConfigFileName.c_str(), without.c_str());
    return -1;
  }
  BankStartDate = VeskDate(MacroBank.getBaseYear(), 1, 1);
  BankStartCopy = BankStartDate;
  MacroBank.setName(RunTitle);
  SeriesTable.assign(MacroBank.count, nullptr);
  BindSeries();
  MacroFixesOn = 0;
  if (MacroFixBankName != "none") {
    if (MacroFixBank.open(MacroFixBankName) == -1) {
      ConsolePrintf(" Macrofix File %s doesn't exist.  Macro fixes will be ignored.\r\n",
                    MacroFixBankName.c_str());
      PauseOrQuit();
    } else {
      MacroFixesOn = 1;
    }
  }
  if (MacroFixesOn == 1) MacroFixes.load(MacroFixBank, MacroBank);
  return 0;
}
