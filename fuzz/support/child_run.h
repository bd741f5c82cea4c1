// Lets a fuzz target call readers that end the program on malformed input.
// RunInChild runs the body in a forked child, so that an exit leaves the
// target's process and its program-wide state as they were, and every frame
// of the child unwinds with the child. Fuzz targets are linked with
// --wrap=exit: in the child an exit checks for leaks and ends the child with
// its status; elsewhere exit is the C library's. The child's coverage counters
// are handed back to the target's process, so that libFuzzer sees the paths
// the child took. A child that dies (a sanitizer report, an abort, a signal)
// aborts the target, and libFuzzer keeps the input.
#pragma once

#include <functional>

// Runs `body` in a child; returns -1 when it returned, or the status of the
// exit it made.
int RunInChild(const std::function<void()>& body);
