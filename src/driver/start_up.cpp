#include "driver/start_up.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "base/console.h"
#include "base/exit_program.h"
#include "base/pauses.h"
#include "base/run_options.h"
#include "base/run_settings.h"
#include "base/sha256.h"
#include "base/support.h"
#include "driver/run_config.h"
#include "driver/run_record.h"
#include "driver/run_stores.h"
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
  // The run's own advice first; the warning's text follows as the program
  // has always printed it (the free-memory figure is not available: 0).
  std::set_new_handler(nullptr);
  std::printf(
      "\nkivo ran out of memory: the model's arrays, series and stores did not fit in the "
      "memory the system allows it. Close other programs, raise the limit (ulimit -v) or run "
      "a smaller model, and run again.\n");
  std::printf("\n\nWARNING!!\n");
  std::printf("Only %ld bytes left when trying to allocate memory.\n", 0L);
  std::printf("Check your memory available using the DOS mem command\n");
  std::printf("You need at least %d K available to run this program.\n", 350);
  std::printf("Try taking out some TSR's or device drivers to make more memory available.\n");
  ExitProgram(1);
}

namespace {

// The start-up of a run (`forRun`) or of one that only reads (--eval): the
// same steps, but the read-only one opens every store for reading and writes
// nothing: no working copies, no titles, no groups file created.
int OpenEverything(bool forRun) {
  std::set_new_handler(OutOfMemoryHandler);
  SetDefaults();
  MaskFloatingPointExceptions();
  if (ReadConfig() != 0) return -1;  // no other file is open yet
  TheConsole().ClearScreen();
  // After the clearing, so that a terminal shows what it says.
  if (forRun && PrepareRunStores() != 0) return -1;

  VamFile& vam = vamFiles[0];
  vam.readOnly = !forRun;
  vam.open(VamFileName, 1);
  if (!vam.isOpen()) {
    std::printf("\nCannot open %s for update.", VamFileName.c_str());
    return -1;
  }
  if (forRun) {
    RecordFilesBefore(vam);
    if (vam.setTitle(RunTitle) != 0) return -1;
  } else {
    std::string sha;
    uint64_t size = 0;
    if (Sha256File(vam.fileName, &sha, &size)) {
      NoteIfRerun(vam.fileName, sha, RunRecordPath(ConfigFileName));
    }
  }
  InitMat(vam);
  VectorFixBank.open(FixBankName, vam);
  ReadSectorTitles();
  // Without the file the run creates it empty; a reading start-up goes on
  // without groups, as the empty file would give.
  const bool groupsThere = FileReadable(kGroupsFile);
  if (forRun || groupsThere) GroupDefinitions.load();
  if (forRun && !groupsThere && FileReadable(kGroupsFile)) RemoveIfRunStops(kGroupsFile);
  VectorFixBank.resolveGroups(GroupDefinitions);

  if (MacroBankName == "none") return 0;

  // A named bank that cannot be used ends the run here: every year would be
  // solved with the macro series missing and written over the VAM file's data.
  const int opened =
      forRun ? MacroBank.open(MacroBankName) : MacroBank.openForReading(MacroBankName);
  if (opened != 0 || !MacroBank.isOpen()) {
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
  if (forRun && MacroBank.setName(RunTitle) == nullptr) {
    std::printf(
        "Cannot write the header of %s (a full disk or an I/O error); make room and run again.\n",
        MacroBank.fileName.c_str());
    return -1;
  }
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

}  // namespace

int StartUp() {
  return OpenEverything(true);
}

int ReadOnlyStartUp() {
  return OpenEverything(false);
}
