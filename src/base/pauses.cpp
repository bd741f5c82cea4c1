/*
 * Prompts on standard error, reads a key, and either returns or ends the program through
 * ExitProgram. PauseOrSave can run the registered action before that.
 */
#include "base/pauses.h"

#include <cstdio>
#include <cstdlib>

#include "base/console.h"
#include "base/exit_program.h"

namespace {

constexpr int kEsc = 27;

// Waits for one key; an extended key (0 and its scan code) counts as one.
int WaitKey(const char* prompt) {
  // Flushed first so that buffered output appears before the prompt, which goes to another stream.
  std::fflush(stdout);
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  int key = TheConsole().ReadKey();
  if (key == 0) TheConsole().ReadKey();
  return key;
}

void (*saveAction)() = nullptr;

}  // namespace

void SetPauseSaveAction(void (*action)()) {
  saveAction = action;
}

void PauseOrQuit() {
  if (WaitKey("\nTap a key to continue.  ESC to exit.") == kEsc)
    ExitProgram(1, ExitReason::kEscape);
}

void PauseOrSave() {
  if (WaitKey("\nTap a key to continue.  ESC to exit.") != kEsc) return;
  // With no action registered, 'y' saves nothing and the program still ends.
  if (WaitKey("\nWould you like to save vector and macro data?") == 'y' && saveAction) saveAction();
  ExitProgram(1, ExitReason::kEscape);
}

void OutOfMemory(const char* place) {
  if (place != nullptr && place[0] != '\0') {
    std::printf("Out of memory at %s.\n", place);
  } else {
    std::printf("Out of memory.\n");
  }
  ExitProgram(1);
}
