// One writer at a time: a store (named by its data file, the VAM file or a
// bank's ".bnk") is written only by the process that holds its lock.
//
// The lock is flock(LOCK_EX | LOCK_NB) on "STORE.lock" beside the store. The
// file is created when absent and never deleted (deleting it would let two
// processes lock two different files of one name). After taking the lock the
// holder writes one line into it, "PID PROGRAM START-TIME-UTC", so that a
// second comer can say who holds it. A lock left by a process that is gone
// does not block: the system releases it with the process.
#pragma once

#include <string>
#include <vector>

// "STORE.lock".
std::string LockFileName(const std::string& store);

class StoreLock {
 public:
  StoreLock() = default;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&& other) noexcept;
  ~StoreLock();

  // Takes the lock of `store` without waiting. On failure *err says who holds
  // it (or why the lock file cannot be made) and what to do.
  bool Acquire(const std::string& store, const char* program, std::string* err);
  void Release();

  bool held() const { return fd_ >= 0; }
  const std::string& store() const { return store_; }
  // Whether this lock is held on the lock file at `lockFile` (by any name).
  bool Covers(const std::string& lockFile) const;

 private:
  int fd_ = -1;
  std::string store_;
};

using StoreLocks = std::vector<StoreLock>;

// Takes the locks of every one of `stores` without waiting, in sorted order
// (a store named twice, in any spelling, once), appending them to *held. On failure the locks this
// call took are released again and *err is the message of the one that failed.
bool LockStores(const std::vector<std::string>& stores, const char* program, StoreLocks* held,
                std::string* err);

// Whether another process holds the lock of `store` now; *holder is then the
// holder's line ("4242 kivo 2026-12-21T16:40:00Z", "" when not yet written).
// Creates nothing: a store without a lock file is not in use.
bool StoreLockedByOther(const std::string& store, std::string* holder);
