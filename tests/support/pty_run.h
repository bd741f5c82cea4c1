// Running a built program at a real pseudo-terminal, for the tests of key
// waits, raw mode and its restoration. The terminal is the program's standard
// input, standard error and controlling terminal; standard output goes to a
// file so that a long run never blocks on a full terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct PtyRun {
  int master = -1;  // the test's end of the terminal
  pid_t pid = -1;
  std::string screen;  // what the program wrote to the terminal so far
};

// Starts `program` with `args` in `dir`; its standard output goes to
// dir/`stdoutFile`. pid is -1 when no terminal could be made.
PtyRun StartOnPty(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& stdoutFile = "stdout.txt");

// Reads the terminal into run.screen until `want` has appeared in it (true)
// or `ms` milliseconds have passed (false).
bool ReadUntil(PtyRun& run, const std::string& want, int ms = 10000);

// Waits until the program has put the terminal into raw mode (no ICANON), so
// that keys written afterwards are neither echoed nor flushed.
bool WaitForRawMode(const PtyRun& run, int ms = 10000);

// Writes keys to the terminal.
bool SendKeys(const PtyRun& run, const std::string& keys);

// Waits for the program to end, reading the terminal meanwhile; kills it after
// `ms` milliseconds. Returns the wait status, or -1 when it had to be killed.
int WaitForEnd(PtyRun& run, int ms = 10000);

// Whether the terminal is back in its cooked mode: echo, lines, signals.
bool TerminalCooked(const PtyRun& run);

// Closes the test's end of the terminal (the program gets a hangup).
void ClosePty(PtyRun& run);
