#include "store/file_io.h"

#include <cerrno>

namespace {

int64_t calls = 0;
int64_t failFrom = 0;  // 0: no failure set

// Counts one call; false when it is to fail.
bool Allowed() {
  ++calls;
  if (failFrom > 0 && calls >= failFrom) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

}  // namespace

size_t StoreWrite(FILE* f, const void* data, size_t size) {
  if (!Allowed()) return 0;
  return std::fwrite(data, 1, size, f);
}

bool StoreSeek(FILE* f, int64_t offset) {
  if (!Allowed()) return false;
  return offset >= 0 && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

bool StoreFlush(FILE* f) {
  if (!Allowed()) return false;
  return std::fflush(f) == 0;
}

void FailStoreIoFrom(int64_t n) {
  failFrom = n > 0 ? calls + n : 0;
}

int64_t StoreIoCalls() {
  return calls;
}
