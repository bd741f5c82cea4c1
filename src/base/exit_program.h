// Every end of the program after its entry goes through ExitProgram (or, for
// the entry's own return, FinishProgram), so that a run can put its stores in
// place and finish its record however it ends: a fatal error deep in a
// reader, ESC at a pause, a signal, the line editor's interrupt key.
#pragma once

// Why the program ends; the run record keeps it.
enum class ExitReason { kCompleted, kEscape, kSignal, kFatal, kInterruptKey, kStrictFailures };

// The record's word for a reason: "completed", "escape", ...
const char* ExitReasonName(ExitReason reason);

// Runs at the end; returns the status the program ends with (a failed
// commit turns a 0 into a 1, say).
using ExitHook = int (*)(int status, ExitReason reason);
void SetExitHook(ExitHook hook);

// Runs the hook (once: an exit from inside it ends at once) and ends the
// program with the status it returns.
[[noreturn]] void ExitProgram(int status, ExitReason reason = ExitReason::kFatal);

// Runs the hook as ExitProgram does and returns the status, for a return
// from the entry point.
int FinishProgram(int status, ExitReason reason);
