/*
 * Checks that a store has one holder at a time, across processes and within one. A forked child
 * takes a lock and sleeps while the test tries for the same store; killing the child shows that
 * the lock ends with its process. The other tests stay in one process and follow a lock through
 * move, Release and destruction, and a list of stores that LockStores takes whole or not at all.
 */
#include "store/store_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/kivo_run.h"

namespace {

// A child process that holds the lock of `store` until it is killed.
pid_t HoldInChild(const std::string& store) {
  // The child reports through this pipe after trying for the lock, so the parent cannot run ahead
  // of it.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    StoreLock lock;
    std::string err;
    char ok = lock.Acquire(store, "kivo", &err) ? 'y' : 'n';
    // _exit leaves out the exit handlers and buffered output the child inherited from the test
    // program.
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  // With the parent's write end closed, the read below returns 0 if the child dies early, instead
  // of waiting for ever.
  close(ready[1]);
  char ok = 'n';
  if (read(ready[0], &ok, 1) != 1 || ok != 'y') pid = -1;
  close(ready[0]);
  return pid;
}

TEST(StoreLock, ASecondComerIsRefusedWithTheHoldersName) {
  std::string dir = MakeTempDir();
  const std::string store = dir + "/hist.vam";
  pid_t child = HoldInChild(store);
  ASSERT_GT(child, 0);

  StoreLock lock;
  std::string err;
  EXPECT_FALSE(lock.Acquire(store, "kivo-data", &err));
  EXPECT_FALSE(lock.held());
  // The time after "since " varies, so the message is compared up to there and its ending is
  // searched for on its own.
  const std::string start =
      store + " is in use by kivo (process " + std::to_string(child) + ", since ";
  EXPECT_EQ(err.substr(0, start.size()), start) << err;
  EXPECT_NE(err.find("Z); wait for that run to end, or stop it, and try again."), std::string::npos)
      << err;
  std::string holder;
  EXPECT_TRUE(StoreLockedByOther(store, &holder));
  EXPECT_EQ(holder.substr(0, holder.find(' ')), std::to_string(child));

  // The lock of a process that is gone does not block; its lock file stays.
  kill(child, SIGKILL);
  // kill merely sends the signal; after waitpid the child is gone and its lock with it.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(StoreLockedByOther(store, &holder));
  EXPECT_TRUE(lock.Acquire(store, "kivo-data", &err)) << err;
  // 11 is the length of " kivo-data ". The file must now name the new holder and not the killed
  // one.
  EXPECT_EQ(ReadFileText(LockFileName(store)).substr(0, std::to_string(getpid()).size() + 11),
            std::to_string(getpid()) + " kivo-data ");
  RemoveTree(dir);
}

TEST(StoreLock, OneHolderInAProcessAndReleaseOnDestructionAndMove) {
  std::string dir = MakeTempDir();
  const std::string store = dir + "/hist.bnk";
  std::string err;
  StoreLock moved;
  {
    StoreLock first;
    ASSERT_TRUE(first.Acquire(store, "kivo", &err)) << err;
    StoreLock second;
    EXPECT_FALSE(second.Acquire(store, "kivo", &err));
    moved = std::move(first);
    EXPECT_FALSE(first.held());
  }
  // first has been destroyed by now. Had the move left the lock with it, the store would be free.
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(moved.store(), store);
  StoreLock again;
  EXPECT_FALSE(again.Acquire(store, "kivo", &err));
  moved.Release();
  EXPECT_TRUE(again.Acquire(store, "kivo", &err)) << err;
  RemoveTree(dir);
}

TEST(StoreLock, LockStoresTakesAllOrNone) {
  std::string dir = MakeTempDir();
  const std::string a = dir + "/a.vam", b = dir + "/b.bnk", c = dir + "/c.bnk";
  std::string err;
  StoreLocks held;
  // Duplicates are locked once, in any spelling.
  ASSERT_TRUE(LockStores({b, a, b, dir + "/./a.vam"}, "kivo", &held, &err)) << err;
  // Four names come down to two stores, and b, listed first, ends up second.
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[1].store(), b);
  held.clear();

  StoreLock blocker;
  ASSERT_TRUE(blocker.Acquire(c, "kivo", &err));
  StoreLocks none;
  // c is taken last although it is listed first, so a and b are already locked when the refusal
  // comes.
  EXPECT_FALSE(LockStores({c, a, b}, "kivo-data", &none, &err));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(err.substr(0, c.size() + 14), c + " is in use by ");
  // The two it took before the refusal were given back.
  EXPECT_TRUE(LockStores({a, b}, "kivo", &none, &err)) << err;

  StoreLocks nowhere;
  EXPECT_FALSE(LockStores({dir + "/no/such/x.vam"}, "kivo", &nowhere, &err));
  EXPECT_EQ(err, "Cannot lock " + dir + "/no/such/x.vam: cannot create " + dir +
                     "/no/such/x.vam.lock: No such file or directory. Its folder does not "
                     "exist: make it first, or name another.");
  std::string holder;
  // Asking about a store must not create its lock file.
  EXPECT_FALSE(StoreLockedByOther(dir + "/never.vam", &holder));
  EXPECT_NE(access((dir + "/never.vam.lock").c_str(), F_OK), 0);
  RemoveTree(dir);
}

}  // namespace
