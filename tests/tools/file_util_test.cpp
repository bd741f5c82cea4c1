#include "formats/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store/file_io.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

size_t Entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Every write and flush of the targets failing in turn: the command reports
// the target and leaves both files as they were, without temporary files.
TEST(PendingFiles, AFailedWriteLeavesTheTargetsAsTheyWere) {
  std::string dir = MakeTempDir();
  WriteFile(dir, "a.bin", "old a");
  WriteFile(dir, "b.bin", "old b");
  // Calls: write a, flush a, write b, flush b.
  const char* failing[] = {"a.bin", "a.bin", "b.bin", "b.bin"};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    PendingFiles files;
    files.Add(dir + "/a.bin", Bytes("new a"));
    files.Add(dir + "/b.bin", Bytes("new b"));
    FailStoreIoFrom(n);
    std::string err;
    EXPECT_FALSE(files.Commit(&err));
    FailStoreIoFrom(0);
    EXPECT_EQ(err, "cannot write " + dir + "/" + failing[n - 1] + ": No space left on device");
    EXPECT_EQ(ReadFileText(dir + "/a.bin"), "old a");
    EXPECT_EQ(ReadFileText(dir + "/b.bin"), "old b");
    EXPECT_EQ(Entries(dir), 2u);
  }
  PendingFiles files;
  files.Add(dir + "/a.bin", Bytes("new a"));
  FailStoreIoFrom(3);
  std::string err;
  EXPECT_TRUE(files.Commit(&err)) << err;
  FailStoreIoFrom(0);
  EXPECT_EQ(ReadFileText(dir + "/a.bin"), "new a");
  RemoveTree(dir);
}

// A real full disk: a small tmpfs in a mount namespace of its own. A VAM file
// too large for it is refused with the disk's error and status 1, and the
// file it would have replaced stays.
// A file written by a function fails as one given as bytes does.
TEST(PendingFiles, AFileWrittenByAFunctionIsPutInPlaceOrLeftAsItWas) {
  std::string dir = MakeTempDir();
  WriteFile(dir, "a.bin", "old a");
  auto write = [](FILE* out) { return StoreWrite(out, "new a", 5) == 5; };
  for (int failFrom : {1, 0}) {
    SCOPED_TRACE(failFrom);
    PendingFiles files;
    files.Add(dir + "/a.bin", write);
    FailStoreIoFrom(failFrom);
    std::string err;
    EXPECT_EQ(files.Commit(&err), failFrom == 0) << err;
    FailStoreIoFrom(0);
    EXPECT_EQ(ReadFileText(dir + "/a.bin"), failFrom == 0 ? "new a" : "old a");
    EXPECT_EQ(Entries(dir), 1u);
  }
  RemoveTree(dir);
}

TEST(PendingFiles, FullFilesystemKeepsTheOldTarget) {
  std::string dir = MakeTempDir();
  WriteFile(dir, "small.txt", "title \"s\"\nyears 2000 2001\nout 3 1 0 v\n");
  WriteFile(dir, "big.txt", "title \"b\"\nyears 1900 2400\nout 100 1 0 v\n");
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs disk || exit 77\n"
      "'" KIVO_DATA_BIN
      "' vam create disk/m.vam small.txt || exit 78\n"
      "cp disk/m.vam before.vam\n"
      "'" KIVO_DATA_BIN
      "' vam create disk/m.vam big.txt --replace 2>err.txt\n"
      "echo $? >status.txt\n"
      "cmp -s disk/m.vam before.vam && echo same >same.txt\n"
      "ls disk >files.txt\n";
  WriteFile(dir, "full.sh", script);
  std::filesystem::create_directory(dir + "/disk");
  std::string command = "cd '" + dir + "' && unshare -rm sh full.sh >/dev/null 2>&1";
  int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 127) {
    RemoveTree(dir);
    SKIP_OUTSIDE_CI("no tmpfs in a mount namespace here (unshare -rm, mount -t tmpfs)");
  }
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the small file did not fit";
  EXPECT_EQ(ReadFileText(dir + "/status.txt"), "1\n");
  EXPECT_EQ(ReadFileText(dir + "/err.txt"),
            "kivo-data: cannot write disk/m.vam: No space left on device\n");
  EXPECT_EQ(ReadFileText(dir + "/same.txt"), "same\n");
  // No temporary file is left; the store's lock file stays by design.
  EXPECT_EQ(ReadFileText(dir + "/files.txt"), "m.vam\nm.vam.lock\n");
  RemoveTree(dir);
}

// A FIFO of the output's name is no earlier output, and telling so does not
// wait for a writer to open it.
TEST(MayReplaceOutput, AFifoIsKeptWithoutWaiting) {
  std::string dir = MakeTempDir();
  const std::string fifo = dir + "/out.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t pid = fork();
  if (pid == 0) {
    std::string err;
    const bool may = MayReplaceOutput(fifo, "year", "a CSV export", "--output", &err);
    _exit(!may && err == fifo +
                             " is there and is not a CSV export; it is left as it is: give a "
                             "new file to --output"
              ? 0
              : 1);
  }
  int status = 0;
  EXPECT_TRUE(WaitOrKill(pid, 10, &status)) << "the check waited on the FIFO";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  RemoveTree(dir);
}

}  // namespace
