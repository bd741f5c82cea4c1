#include "base/exit_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int calls = 0;

// Turns the status into one that tells the hook ran, and how often.
int Counting(int status, ExitReason reason) {
  ++calls;
  return status + 10 * calls + (reason == ExitReason::kEscape ? 100 : 0);
}

// A hook that itself ends the program (a fatal error while committing).
int Exiting(int, ExitReason) {
  ExitProgram(7);
}

int ChildStatus(void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExitProgram, TheHookRunsOnceAndGivesTheStatus) {
  struct Case {
    const char* what;
    void (*body)();
    int status;
  };
  const Case cases[] = {
      {"no hook", [] { ExitProgram(3); }, 3},
      {"hook",
       [] {
         SetExitHook(Counting);
         ExitProgram(1, ExitReason::kEscape);
       },
       111},
      {"finish, then exit",
       [] {
         SetExitHook(Counting);
         const int status = FinishProgram(2, ExitReason::kCompleted);
         ExitProgram(status);  // the hook has run: it does not run again
       },
       12},
      {"exit inside the hook",
       [] {
         SetExitHook(Exiting);
         ExitProgram(1);
       },
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChildStatus(c.body), c.status);
  }
  EXPECT_STREQ(ExitReasonName(ExitReason::kInterruptKey), "interrupt-key");
}

}  // namespace
