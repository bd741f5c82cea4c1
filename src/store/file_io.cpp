#include "store/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

int64_t calls = 0;
int64_t failFrom = 0;  // 0: no failure set
bool failed = false;   // a call has failed since the start

template <typename T>
T Noted(T result, bool ok) {
  if (!ok) failed = true;
  return result;
}

// Counts one call; false when it is to fail.
bool Allowed() {
  ++calls;
  if (failFrom > 0 && calls >= failFrom) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

// Moves the pieces from or to byte `offset` of the stream's file by `move`
// (preadv or pwritev) after flushing the stream, so that its buffer holds
// nothing and its next seek goes to the file; returns the bytes moved.
template <typename Move>
size_t MoveAt(FILE* f, int64_t offset, std::vector<iovec>* pieces, Move move) {
  if (f == nullptr || offset < 0 || std::fflush(f) != 0) return 0;
  const int fd = fileno(f);
  size_t done = 0, first = 0;
  while (first < pieces->size()) {
    const int count = static_cast<int>(std::min<size_t>(pieces->size() - first, IOV_MAX));
    const ssize_t moved =
        move(fd, pieces->data() + first, count, static_cast<off_t>(offset) + done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += static_cast<size_t>(moved);
    size_t left = static_cast<size_t>(moved);
    for (; first < pieces->size() && left >= (*pieces)[first].iov_len; ++first)
      left -= (*pieces)[first].iov_len;
    if (left > 0) {
      iovec& part = (*pieces)[first];
      part.iov_base = static_cast<char*>(part.iov_base) + left;
      part.iov_len -= left;
    }
  }
  return done;
}

}  // namespace

size_t StoreWrite(FILE* f, const void* data, size_t size) {
  if (!Allowed()) return Noted<size_t>(0, size == 0);
  const size_t n = std::fwrite(data, 1, size, f);
  return Noted(n, n == size);
}

bool StoreSeek(FILE* f, int64_t offset) {
  if (!Allowed()) return Noted(false, false);
  const bool ok = offset >= 0 && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
  return Noted(ok, ok);
}

bool StoreFlush(FILE* f) {
  if (!Allowed()) return Noted(false, false);
  const bool ok = std::fflush(f) == 0;
  return Noted(ok, ok);
}

size_t StoreWriteAt(FILE* f, int64_t offset, std::vector<iovec>* pieces) {
  size_t wanted = 0;
  for (const iovec& p : *pieces) wanted += p.iov_len;
  if (!Allowed()) return Noted<size_t>(0, wanted == 0);
  const size_t n = MoveAt(f, offset, pieces, pwritev);
  return Noted(n, n == wanted);
}

size_t StoreReadAt(FILE* f, int64_t offset, std::vector<iovec>* pieces) {
  return MoveAt(f, offset, pieces, preadv);
}

void FailStoreIoFrom(int64_t n) {
  failFrom = n > 0 ? calls + n : 0;
}

int64_t StoreIoCalls() {
  return calls;
}

bool StoreIoFailed() {
  return failed;
}

bool StoreReadAll(FILE* f, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (fseek(f, 0, SEEK_SET) != 0) return false;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  return ferror(f) == 0;
}
