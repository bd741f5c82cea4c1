#include "support/child_run.h"

#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The inline coverage counters of this program (one module), bounds set by
// the linker.
extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));

namespace {

// Shared with the child: how it ended and its counters at that moment.
struct Outcome {
  int ended;  // 0 until the child ends through a return or an exit
  int status;
};

Outcome* outcome = nullptr;
uint8_t* counters = nullptr;  // a shared copy of the counters
size_t counterCount = 0;
bool inChild = false;

void MakeSharedArea() {
  if (outcome != nullptr) return;
  counterCount = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
  void* area = mmap(nullptr, sizeof(Outcome) + counterCount, PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) std::abort();
  outcome = static_cast<Outcome*>(area);
  counters = static_cast<uint8_t*>(area) + sizeof(Outcome);
}

// The child's last act: a leak check (a leak ends it with the sanitizer's
// report), its counters and its end into the shared area.
[[noreturn]] void EndChild(int status) {
  std::fflush(nullptr);
  __lsan_do_leak_check();
  if (counterCount > 0) std::memcpy(counters, __start___sancov_cntrs, counterCount);
  outcome->status = status;
  outcome->ended = 1;
  _exit(0);
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (!inChild) __real_exit(status);
  EndChild(status);
}

int RunInChild(const std::function<void()>& body) {
  MakeSharedArea();
  outcome->ended = 0;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    inChild = true;
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a target stopped by a timeout takes its child along
    body();
    EndChild(-1);
  }
  int wait = 0;
  pid_t waited;
  // The fuzzer's own timers may interrupt the wait.
  while ((waited = waitpid(pid, &wait, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid) {
    std::fprintf(stderr, "fuzz: cannot wait for the child running the input: %s\n",
                 std::strerror(errno));
    std::abort();
  }
  if (!outcome->ended) {
    std::fprintf(stderr, "fuzz: the child running the input died (wait status %d)\n", wait);
    std::abort();
  }
  for (size_t i = 0; i < counterCount; ++i) {
    __start___sancov_cntrs[i] = std::max(__start___sancov_cntrs[i], counters[i]);
  }
  return outcome->status;
}
