#include "driver/run_commit.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/interrupts.h"
#include "base/run_options.h"
#include "driver/run_record.h"
#include "driver/run_stores.h"
#include "fixes/fix_log.h"
#include "model/model_run.h"
#include "store/file_io.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"

namespace {

bool begun = false;

constexpr char kLeftAsBefore[] =
    "The stores are left as they were before the run (%s): none of its years is kept.\n";

// Closes the stores the run wrote, writing what is left (the VAM file's
// header, the bank's index). False when a write of a store failed at any time.
bool CloseStores() {
  bool ok = true;
  VamFile& vam = vamFiles[0];
  if (vam.isOpen() && !vam.readOnly) {
    if (vam.close() != 0) {
      std::printf(
          "\nCannot write the header of %s (a full disk or an I/O error); make room and "
          "run again.\n",
          vam.fileName.c_str());
      ok = false;
    }
  }
  if (MacroBank.isOpen() && MacroBank.close() != 0) {
    std::printf(
        "\nCannot write the index of %s (a full disk or an I/O error); make room and run "
        "again.\n",
        MacroBank.fileName.c_str());
    ok = false;
  }
  return ok && !StoreIoFailed();
}

int Commit(int status, ExitReason reason) {
  // The record is finished with what really happens; signals from here on
  // are only noted.
  NoteInterrupts(true);
  if (reason == ExitReason::kInterruptKey && LastYearWritten() != 0 && storeAll() != 0) {
    std::printf(
        "\nThe macro series could not all be written to %s (a full disk or an I/O "
        "error).\n",
        MacroBank.fileName.c_str());
    status = 1;
    reason = ExitReason::kFatal;
  }
  std::string err;
  if (!CloseFixLog(&err)) {
    std::printf("%s\n", err.c_str());
    NoteOutputNotWritten();
  }
  if (OutputNotWritten() && status == 0) {
    status = 1;
    reason = ExitReason::kFatal;
  }
  const bool written = CloseStores();
  if (!written || !SyncRunStores(&err)) {
    if (written) std::printf("\n%s\n", err.c_str());
    std::printf(kLeftAsBefore, "a write of a store failed");
    AbandonRunStores();
    FinishRunRecord(static_cast<long>(std::time(nullptr)), status == 0 ? 1 : status, "fatal",
                    LastYearWritten(), false);
    return status == 0 ? 1 : status;
  }
  if (!WriteCommittingRecord()) {
    std::printf(kLeftAsBefore, "the run record could not be written");
    AbandonRunStores();
    return status == 0 ? 1 : status;
  }
  if (!PutRunStoresInPlace(!TheRunOptions.noBackup && !PreviousRunLeftStoresAlone(), &err)) {
    std::printf(
        "\n%s\nThe run's stores are not all in place; the next run in this folder puts the rest "
        "in place first.\n",
        err.c_str());
    return status == 0 ? 1 : status;
  }
  // A signal up to the last write of the record gives its status: one that
  // comes while the record is written has it written again.
  for (int round = 0; round < 2; ++round) {
    const int sig = HoldInterrupts();
    if (round > 0 && (sig == 0 || status != 0)) break;
    if (sig != 0 && status == 0) {
      status = 128 + sig;
      reason = ExitReason::kSignal;
    }
    if (!FinishRunRecord(static_cast<long>(std::time(nullptr)), status, ExitReasonName(reason),
                         LastYearWritten(), true) &&
        status == 0) {
      return 1;
    }
  }
  return status;
}

void OnYearWritten(int16_t year) {
  // Not being able to note the year changes nothing on disk: the stores are
  // put in place at the end all the same.
  NoteYearWritten(year);
}

int OnExit(int status, ExitReason reason) {
  if (begun) {
    status = Commit(status, reason);
  } else {
    // Stopped at start-up: nothing the run made stays.
    AbandonRunStores();
    CloseFixLog();
  }
  begun = false;
  ReleaseStoreLocks();
  return status;
}

}  // namespace

void InstallRunCommit() {
  begun = false;
  SetExitHook(OnExit);
}

bool BeginRun() {
  std::string err;
  if (!TheRunOptions.fixLog.empty() && !OpenFixLog(TheRunOptions.fixLog, &err)) {
    std::printf("%s\n", err.c_str());
    return false;
  }
  if (!WriteRunningRecord()) return false;
  begun = true;
  SetYearWrittenAction(OnYearWritten);
  NoteInterrupts(true);
  return true;
}
