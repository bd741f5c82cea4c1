/*
 * Carries out the reading steps that StartUp and ReadOnlyStartUp share; the two differ in the
 * read-only flags they pass and in what StartUp writes between the steps. State passes from step
 * to step through globals, so the order matters: the configuration comes first, the fix bank is
 * opened against the open VAM file, and the macro series are bound to a macro bank that is already
 * open. Both callers leave out the last two steps when the bank is "none".
 */
#include "driver/start_up_reading.h"

#include <cstdio>
#include <new>
#include <string>

#include "base/console.h"
#include "base/pauses.h"
#include "base/run_settings.h"
#include "base/support.h"
#include "driver/run_config.h"
#include "driver/start_up.h"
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

int ReadRunConfiguration() {
  std::set_new_handler(OutOfMemoryHandler);
  // Defaults go in before ReadConfig, so that they cannot overwrite what the configuration sets.
  SetDefaults();
  MaskFloatingPointExceptions();
  if (ReadConfig() != 0) return -1;  // no other file is open yet
  // Reached only on success, so whatever a failed ReadConfig printed stays on the screen.
  TheConsole().ClearScreen();
  return 0;
}

int OpenRunVamFile(VamFile& vam, bool readOnly) {
  vam.readOnly = readOnly;
  vam.open(VamFileName, 1);
  if (!vam.isOpen()) {
    std::printf("\nCannot open %s for update.", VamFileName.c_str());
    return -1;
  }
  return 0;
}

void ReadModelDirectory(VamFile& vam) {
  InitMat(vam);
  VectorFixBank.open(FixBankName, vam);
  ReadSectorTitles();
}

bool LoadGroupsIfThere() {
  // Tested before loading because load creates a missing file, which a read-only start must not
  // do.
  if (!FileReadable(kGroupsFile)) return false;
  GroupDefinitions.load();
  return true;
}

void ResolveFixGroups() {
  // Needs the fix bank open and the groups already loaded or known to be absent.
  VectorFixBank.resolveGroups(GroupDefinitions);
}

int OpenMacroBank(bool readOnly) {
  // A named bank that cannot be used ends the run here: every year would be
  // solved with the macro series missing and written over the VAM file's data.
  const int opened =
      readOnly ? MacroBank.openForReading(MacroBankName) : MacroBank.open(MacroBankName);
  if (opened != 0 || !MacroBank.isOpen()) {
    // The bank is named without its extension: hist for hist.bnk and hist.ind.
    const size_t n = MacroBankName.size();
    // For "hist.bnk" n is 8 and the message suggests "hist"; n > 4 keeps a bare ".bnk" from
    // suggesting an empty name.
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
  return 0;
}

void BindMacroSeriesAndFixes() {
  // The count comes from the open bank; assign also drops pointers left from an earlier binding.
  SeriesTable.assign(MacroBank.count, nullptr);
  BindSeries();
  MacroFixesOn = 0;
  if (MacroFixBankName != "none") {
    if (MacroFixBank.open(MacroFixBankName) == -1) {
      ConsolePrintf(" Macrofix File %s doesn't exist.  Macro fixes will be ignored.\r\n",
                    MacroFixBankName.c_str());
      // Unlike a missing macro bank this does not fail the start-up: if the run goes on,
      // MacroFixesOn stays 0 and the load below is skipped.
      PauseOrQuit();
    } else {
      MacroFixesOn = 1;
    }
  }
  if (MacroFixesOn == 1) MacroFixes.load(MacroFixBank, MacroBank);
}
