// kivo-data on a model larger than the memory it may use: the command ends
// with a message and status 1, not with an abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "images/vam_writer.h"
#include "store/bytes.h"
#include "support/kivo_run.h"

namespace {

// The sanitizer build leaves this test out (an address-space limit stops the
// sanitizer's own shadow memory); the plain build runs it.
#if !defined(__SANITIZE_ADDRESS__)

// Runs kivo-data with `args` in `dir` with its address space limited to
// `limitBytes`; the exit status, or -1 when it did not exit (an abort).
int RunLimited(const std::string& dir, const std::vector<std::string>& args, rlim_t limitBytes,
               std::string* err) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int errFd = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd, 2);
    struct rlimit limit = {limitBytes, limitBytes};
    setrlimit(RLIMIT_AS, &limit);
    std::vector<char*> argv = {const_cast<char*>(KIVO_DATA_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KIVO_DATA_BIN, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *err = ReadFileText(dir + "/err.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DataToolMemory, AnAllocationThatFailsEndsWithAMessageAndStatus1) {
  std::string dir = MakeTempDir();
  // A VAM file of 1000 years of a 32000 x 8 matrix, 1 GB of values, made
  // sparse: its directory and one year written, the rest a hole; the
  // commands may use half of that.
  VamLayout layout;
  layout.firstYear = 1000;
  layout.lastYear = 1000;
  layout.title = "large";
  VamEntrySpec am;
  am.name = "AM";
  am.rows = 32000;
  am.cols = 8;
  am.type = 'm';
  layout.entries.push_back(am);
  std::vector<uint8_t> bytes = VamFileBytes(layout, {});
  PutF32(bytes.data() + 4, 1999.0f);  // the last year
  const std::string path = dir + "/large.vam";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  const off_t size = layout.startpsn() + off_t{4} * 32000 * 8 * 1000;
  ASSERT_EQ(truncate(path.c_str(), size), 0);

  std::string err;
  // The directory alone fits.
  EXPECT_EQ(RunLimited(dir, {"vam", "list", "large.vam"}, rlim_t{1} << 29, &err), 0) << err;
  struct Case {
    std::vector<std::string> args;
    const char* command;
  } cases[] = {
      {{"vam", "show", "large.vam", "AM:1:1"}, "vam show"},
      {{"vam", "export", "large.vam", "--output", "x.csv"}, "vam export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(RunLimited(dir, c.args, rlim_t{1} << 29, &err), 1);
    EXPECT_EQ(err, std::string("kivo-data: ") + c.command +
                       ": out of memory: the files need more memory than this process may use "
                       "(see ulimit -v); close other programs or raise the limit, and try again\n");
  }
  EXPECT_NE(access((dir + "/x.csv").c_str(), F_OK), 0);
  RemoveTree(dir);
}

#endif  // !defined(__SANITIZE_ADDRESS__)

}  // namespace
