/*
 * Runs the installed hook when the program ends and lets it replace the exit status. The inHook
 * flag keeps the hook from being entered a second time while it is still running.
 */
#include "base/exit_program.h"

#include <cstdio>
#include <cstdlib>

namespace {

ExitHook hook = nullptr;
bool inHook = false;

}  // namespace

const char* ExitReasonName(ExitReason reason) {
  switch (reason) {
    case ExitReason::kCompleted:
      return "completed";
    case ExitReason::kEscape:
      return "escape";
    case ExitReason::kSignal:
      return "signal";
    case ExitReason::kFatal:
      return "fatal";
    case ExitReason::kInterruptKey:
      return "interrupt-key";
    case ExitReason::kStrictFailures:
      return "strict-failures";
  }
  return "fatal";
}

void SetExitHook(ExitHook h) {
  hook = h;
}

int FinishProgram(int status, ExitReason reason) {
  if (hook == nullptr || inHook) return status;
  inHook = true;
  status = hook(status, reason);
  // Dropped after its run, so a later call returns its status unchanged.
  hook = nullptr;
  inHook = false;
  return status;
}

void ExitProgram(int status, ExitReason reason) {
  if (inHook) {
    // A fatal error inside the hook itself: what it has done so far stands.
    std::fflush(nullptr);
    // _Exit skips atexit handlers and static destructors, and need not flush stdio, hence the
    // flush before it.
    std::_Exit(status);
  }
  std::exit(FinishProgram(status, reason));
}
