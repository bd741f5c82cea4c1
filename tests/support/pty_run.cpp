/*
 * Runs a program on one end of a pseudo-terminal and plays the user at the other. StartOnPty makes
 * the terminal and forks; ReadUntil and WaitForEnd then collect the screen text through ReadSome,
 * which appends to run.screen. SendKeys types, while WaitForRawMode and TerminalCooked query the
 * terminal's mode through the master, so both must come before ClosePty.
 */
#include "support/pty_run.h"

#include "support/sanitizer_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

PtyRun StartOnPty(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& stdoutFile) {
  PtyRun run;
  // O_NOCTTY keeps the terminal from becoming the test program's own controlling terminal.
  run.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (run.master < 0 || grantpt(run.master) != 0 || unlockpt(run.master) != 0) return run;
  // Copied at once, since ptsname returns a static buffer that a later call may overwrite.
  std::string slaveName = ptsname(run.master);
  std::string outPath = dir + "/" + stdoutFile;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  run.pid = fork();
  if (run.pid == 0) {
    // Only a session leader without a terminal can gain one by opening it, so this must precede
    // the open of the slave.
    setsid();
    int slave = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (slave < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(slave, 0);
    dup2(out, 1);
    dup2(slave, 2);
    // A copy of the master left in the child would keep the terminal alive, and ClosePty would
    // cause no hangup.
    close(run.master);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return run;
}

namespace {

long NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Reads what arrives within `ms` milliseconds. While no side holds the
// terminal's other end a read fails at once; it then waits out the time.
void ReadSome(PtyRun& run, int ms) {
  struct pollfd p = {run.master, POLLIN, 0};
  char buf[512];
  ssize_t n = poll(&p, 1, ms) > 0 ? read(run.master, buf, sizeof buf) : 0;
  if (n > 0) {
    run.screen.append(buf, static_cast<size_t>(n));
  } else if (n < 0) {
    usleep(static_cast<useconds_t>(ms) * 1000);
  }
}

}  // namespace

bool ReadUntil(PtyRun& run, const std::string& want, int ms) {
  // The search covers all text gathered so far, so a `want` that appeared before this call
  // succeeds without reading.
  for (long end = NowMs() + ms; run.screen.find(want) == std::string::npos;) {
    if (NowMs() >= end) return false;
    ReadSome(run, 20);
  }
  return true;
}

bool WaitForRawMode(const PtyRun& run, int ms) {
  struct termios mode;
  for (int waited = 0; waited < ms; waited += 5) {
    if (tcgetattr(run.master, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
    usleep(5000);
  }
  return false;
}

bool SendKeys(const PtyRun& run, const std::string& keys) {
  // A partial write counts as failure too.
  return write(run.master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

int WaitForEnd(PtyRun& run, int ms) {
  int status = 0;
  for (long end = NowMs() + ms; NowMs() < end;) {
    if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
      // Picks up output left in the terminal at the end, at most one buffer of 512 bytes, before
      // the report check looks at the screen.
      ReadSome(run, 0);
      CheckChildForSanitizerReport("the program on the terminal", status, run.screen);
      return status;
    }
    // Reading while waiting keeps the program from blocking on a full terminal.
    ReadSome(run, 10);
  }
  kill(run.pid, SIGKILL);
  waitpid(run.pid, &status, 0);
  return -1;
}

bool TerminalCooked(const PtyRun& run) {
  struct termios mode;
  if (tcgetattr(run.master, &mode) != 0) return false;
  // All three flags must be set; a terminal with echo still off, for example, is not cooked.
  return (mode.c_lflag & (ECHO | ICANON | ISIG)) == static_cast<tcflag_t>(ECHO | ICANON | ISIG);
}

void ClosePty(PtyRun& run) {
  if (run.master >= 0) close(run.master);
  // Makes a second call do nothing.
  run.master = -1;
}
