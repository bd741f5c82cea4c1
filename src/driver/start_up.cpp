#include "driver/start_up.h"

#include <cfenv>
#include <cstdio>
#include <new>
#include <string>

#include "base/exit_program.h"
#include "base/run_settings.h"
#include "base/support.h"
#include "driver/run_record.h"
#include "driver/run_stores.h"
#include "driver/start_up_reading.h"
#include "store/group_home.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"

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

int StartUp() {
  if (ReadRunConfiguration() != 0) return -1;
  // After the clearing, so that a terminal shows what it says.
  if (PrepareRunStores() != 0) return -1;  // the working copies
  VamFile& vam = vamFiles[0];
  if (OpenRunVamFile(vam, false) != 0) return -1;
  RecordFilesBefore(vam);
  if (vam.setTitle(RunTitle) != 0) return -1;
  ReadModelDirectory(vam);
  // Without the file the run creates it empty; removed again if the run stops.
  if (!LoadGroupsIfThere()) {
    GroupDefinitions.load();
    if (FileReadable(kGroupsFile)) RemoveIfRunStops(kGroupsFile);
  }
  ResolveFixGroups();
  if (MacroBankName == "none") return 0;
  if (OpenMacroBank(false) != 0) return -1;
  if (MacroBank.setName(RunTitle) == nullptr) {
    std::printf(
        "Cannot write the header of %s (a full disk or an I/O error); make room and run again.\n",
        MacroBank.fileName.c_str());
    return -1;
  }
  BindMacroSeriesAndFixes();
  return 0;
}

int ReadOnlyStartUp() {
  if (ReadRunConfiguration() != 0) return -1;
  VamFile& vam = vamFiles[0];
  if (OpenRunVamFile(vam, true) != 0) return -1;
  NoteIfRerun(vam.fileName, RunRecordPath(ConfigFileName));
  ReadModelDirectory(vam);
  // Without the file the run goes on without groups, as the empty file would give.
  LoadGroupsIfThere();
  ResolveFixGroups();
  if (MacroBankName == "none") return 0;
  if (OpenMacroBank(true) != 0) return -1;
  BindMacroSeriesAndFixes();
  return 0;
}
