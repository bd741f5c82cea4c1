/*
 * Turns an exit made inside a body into a return: a non-null armed marks a running body, and
 * __wrap_exit stores the status and jumps there. While armed, fopen records its files, and fclose
 * drops them from the list. There is a single armed pointer, so calls must not nest.
 */
#include "support/exit_trap.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

std::jmp_buf* armed = nullptr;
int lastStatus = 0;

// Files opened while a body runs; those an exit leaves open are closed.
std::vector<FILE*> opened;

}  // namespace

extern "C" FILE* __real_fopen(const char* name, const char* mode);
extern "C" int __real_fclose(FILE* f);

extern "C" FILE* __wrap_fopen(const char* name, const char* mode) {
  FILE* f = __real_fopen(name, mode);
  if (f != nullptr && armed != nullptr) opened.push_back(f);
  return f;
}

extern "C" int __wrap_fclose(FILE* f) {
  std::erase(opened, f);
  return __real_fclose(f);
}

namespace {

void CloseLeftFiles() {
  // The real fclose is needed, as the wrapper erases from the list being walked.
  for (FILE* f : opened) __real_fclose(f);
  opened.clear();
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (armed == nullptr) __real_exit(status);
  lastStatus = status;
  std::longjmp(*armed, 1);
}

int RunTrapped(const std::function<void()>& body) {
  std::jmp_buf here;
  armed = &here;
  if (setjmp(here) != 0) {
    armed = nullptr;
    CloseLeftFiles();
    return lastStatus;
  }
  body();
  armed = nullptr;
  opened.clear();
  return -1;
}
