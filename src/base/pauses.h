// The keyboard pauses through which a user can stop a run, and the fatal
// out-of-memory report.
#pragma once

// Writes "Tap a key to continue.  ESC to exit." to standard error and waits for
// one key; ESC ends the program with exit status 1. At the end of input it
// returns as after any other key.
void PauseOrQuit();

// As PauseOrQuit, but after ESC asks whether to save the current year and the
// macro series first ('y' saves); the program then ends with exit status 1.
void PauseOrSave();

// Sets what PauseOrSave's 'y' saves. The store registers the writing of the
// current year and the macro series when the model calendar is set (InitMat);
// before that there is nothing to save.
void SetPauseSaveAction(void (*action)());

// Prints "Out of memory" with " at <place>." (or "." for an empty place) on
// standard output and ends the program with exit status 1.
[[noreturn]] void OutOfMemory(const char* place);
