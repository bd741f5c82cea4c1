#include "base/interrupts.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "base/console.h"

namespace {

volatile sig_atomic_t pending = 0;
volatile sig_atomic_t noting = 0;

// Names the handler may read: replaced only with the signals held back.
std::vector<std::string> toRemove;

constexpr char kStopped[] =
    "\nkivo: stopped by a signal before the run began; no file was changed.\n";

void OnInterrupt(int sig) {
  pending = sig;
  if (noting) return;
  RestoreTerminalMode();
  for (const std::string& f : toRemove) unlink(f.c_str());
  ssize_t ignored = write(2, kStopped, sizeof kStopped - 1);
  (void)ignored;
  _exit(128 + sig);
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

void CatchRunInterrupts() {
  pending = 0;
  noting = 0;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a write in progress goes on
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader of standard output that goes away (kivo | head, or quitting a
  // pager) ends the run as an interrupt does, between years with the macro
  // series stored; the output written after it is lost.
  sigaction(SIGPIPE, &action, nullptr);
}

void NoteInterrupts(bool noted) {
  noting = noted ? 1 : 0;
  if (!noted && pending != 0) raise(pending);
}

void RemoveAtInterrupt(const std::vector<std::string>& files) {
  sigset_t set = Interrupts();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &set, &old);
  toRemove = files;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

int PendingInterrupt() {
  return pending;
}

int HoldInterrupts() {
  sigset_t set = Interrupts();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  if (pending != 0) return pending;
  sigset_t held;
  if (sigpending(&held) != 0) return 0;
  for (int sig : {SIGINT, SIGTERM, SIGPIPE}) {
    if (sigismember(&held, sig) == 1) return sig;
  }
  return 0;
}
