// Lets a fuzz target call readers that end the program on malformed input.
// Every fuzz target is linked with --wrap=exit: inside RunTrapped an exit
// jumps back out and RunTrapped returns the status; elsewhere exit is the
// C library's. Files opened through fopen inside RunTrapped and left open by
// the exit are closed. Other frames left by the jump do not run their
// destructors, so targets that use this turn leak detection off.
#pragma once

#include <functional>

// Runs `body`; returns -1 when it returned, or the status of the exit it made.
int RunTrapped(const std::function<void()>& body);

// Sanitizer options for a target whose readers may exit.
#define KIVO_FUZZ_EXITS_WITHOUT_LEAK_CHECK()        \
  extern "C" const char* __asan_default_options() { \
    return "detect_leaks=0";                        \
  }
