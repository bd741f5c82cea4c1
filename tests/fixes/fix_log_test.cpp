#include "fixes/fix_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/kivo_run.h"

namespace {

// A log to a pipe (a FIFO with a reader here, or /dev/stdout into one) is
// written without first reading the pipe, which would wait for a writer.
TEST(FixLog, ToAPipeWithoutReadingItFirst) {
  const std::string dir = MakeTempDir();
  const std::string fifo = dir + "/log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::string err;
    if (reader < 0 || !OpenFixLog(fifo, &err)) _exit(1);
    CloseFixLog();
    char start[5] = {};
    _exit(read(reader, start, 4) == 4 && std::string(start) == "year" ? 0 : 2);
  }
  int status = 0;
  EXPECT_TRUE(WaitOrKill(pid, 10, &status)) << "opening the log waited on the pipe";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  RemoveTree(dir);
}

}  // namespace
