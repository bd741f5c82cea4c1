#include "base/interrupts.h"

#include <csignal>

namespace {

volatile sig_atomic_t pending = 0;

void OnInterrupt(int sig) {
  pending = sig;
}

}  // namespace

void CatchRunInterrupts() {
  pending = 0;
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

int PendingInterrupt() {
  return pending;
}
