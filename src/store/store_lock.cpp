/*
 * Guards each store with an flock on a lock file beside it, owned through the open descriptor in a
 * StoreLock. Acquire opens the file, locks it and then writes the holder's line; Release closes
 * the descriptor. LockStores builds on Acquire to take several stores or none, and
 * StoreLockedByOther probes with a shared lock. Whether a store is in use is decided by flock
 * alone; the line in the file just feeds the messages.
 */
#include "store/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

std::string UtcNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The holder's line, without its newline; "" when empty or unreadable.
std::string HolderLine(int fd) {
  char text[256];
  // Reading at offset 0 leaves the descriptor's position alone. The holder locks before it writes,
  // so an empty file is possible here.
  ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return "";
  std::string line(text, static_cast<size_t>(got));
  size_t end = line.find('\n');
  return end == std::string::npos ? line : line.substr(0, end);
}

// "hist.vam is in use by kivo (process 4242, since ...); wait ...".
std::string InUseMessage(const std::string& store, const std::string& holder) {
  std::string pid, program, since;
  size_t a = holder.find(' ');
  // In "4242 kivo 2026-12-21T16:40:00Z" a is 4 and b is 9, which gives "4242", "kivo" and the
  // time. With fewer than two spaces b is npos, all three parts stay empty and the message says
  // "another process".
  size_t b = a == std::string::npos ? a : holder.find(' ', a + 1);
  if (b != std::string::npos) {
    pid = holder.substr(0, a);
    program = holder.substr(a + 1, b - a - 1);
    since = holder.substr(b + 1);
  }
  std::string who =
      program.empty() ? "another process" : program + " (process " + pid + ", since " + since + ")";
  return store + " is in use by " + who + "; wait for that run to end, or stop it, and try again.";
}

}  // namespace

std::string LockFileName(const std::string& store) {
  return store + ".lock";
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
StoreLock::StoreLock(StoreLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), store_(std::move(other.store_)) {}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  // Without this test a self-move would release the very lock it is meant to keep.
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    store_ = std::move(other.store_);
  }
  return *this;
}

StoreLock::~StoreLock() {
  Release();
}

void StoreLock::Release() {
  if (fd_ < 0) return;
  // Closing the last descriptor of the open file releases the flock.
  close(fd_);
  // Makes a second Release, or the destructor after it, do nothing. store_ keeps its last name, so
  // store() names a locked store just while held() is true.
  fd_ = -1;
}

bool StoreLock::Acquire(const std::string& store, const char* program, std::string* err) {
  // A lock held before is given up first, so a failed Acquire leaves this object holding none.
  Release();
  const std::string name = LockFileName(store);
  // No O_TRUNC: the lock is not held yet, and truncating would wipe the line of the process that
  // has it.
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    int reason = errno;
    *err = "Cannot lock " + store + ": cannot create " + name + ": " + std::strerror(reason) +
           (reason == ENOENT ? ". Its folder does not exist: make it first, or name another."
                             : ". The folder of " + store + " must be writable to change it.");
    return false;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved at once, because HolderLine and close may change errno.
    int reason = errno;
    std::string holder = reason == EWOULDBLOCK ? HolderLine(fd) : "";
    close(fd);
    *err = reason == EWOULDBLOCK
               ? InUseMessage(store, holder)
               : "Cannot lock " + store + " (" + name + "): " + std::strerror(reason) + ".";
    return false;
  }
  std::string line = std::to_string(getpid()) + " " + program + " " + UtcNow() + "\n";
  // The line only names the holder for a second comer; the lock holds without it.
  if (ftruncate(fd, 0) == 0) {
    ssize_t put = pwrite(fd, line.data(), line.size(), 0);
    (void)put;
  }
  fd_ = fd;
  store_ = store;
  return true;
}

bool StoreLock::Covers(const std::string& lockFile) const {
  struct stat mine, other;
  // Device and inode identify the file whatever the spelling of its path; a lock file that does
  // not exist matches nothing.
  return fd_ >= 0 && fstat(fd_, &mine) == 0 && stat(lockFile.c_str(), &other) == 0 &&
         mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool LockStores(const std::vector<std::string>& stores, const char* program, StoreLocks* held,
                std::string* err) {
  std::vector<std::string> sorted = stores;
  // Sorting puts equal names side by side, as std::unique needs, and makes the order of locking
  // independent of the caller's.
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  StoreLocks taken;
  for (const std::string& store : sorted) {
    // "hist.vam" and "./hist.vam" are one store: a second lock of it by this
    // process would be refused as if another held it.
    bool takenAlready = false;
    for (const StoreLock& t : taken) takenAlready = takenAlready || t.Covers(LockFileName(store));
    if (takenAlready) continue;
    StoreLock lock;
    if (!lock.Acquire(store, program, err)) return false;  // `taken` releases the rest
    taken.push_back(std::move(lock));
  }
  // Handed over once every lock is held, so a failure leaves *held as it was.
  for (StoreLock& lock : taken) held->push_back(std::move(lock));
  return true;
}

bool StoreLockedByOther(const std::string& store, std::string* holder) {
  holder->clear();
  int fd = open(LockFileName(store).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock is refused while a holder has the exclusive one, yet two probes at the same
  // moment do not take each other for a holder.
  bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (busy) *holder = HolderLine(fd);
  close(fd);  // releases the shared lock when it was granted
  return busy;
}
