// The built program at a terminal: a pseudo-terminal is its standard input,
// standard error and controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/kivo_run.h"

namespace {

struct TerminalRun {
  int master = -1;
  pid_t pid = -1;
};

// Starts kivo in `dir` on a fresh pseudo-terminal.
TerminalRun StartOnTerminal(const std::string& dir) {
  TerminalRun run;
  run.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (run.master < 0 || grantpt(run.master) != 0 || unlockpt(run.master) != 0) return run;
  std::string slave_name = ptsname(run.master);
  run.pid = fork();
  if (run.pid == 0) {
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    int null = open("/dev/null", O_WRONLY);
    if (slave < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(slave, 0);
    dup2(null, 1);
    dup2(slave, 2);
    execl(KIVO_BIN, KIVO_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  return run;
}

// Reads the terminal until `want` has appeared (or 10 s have passed).
std::string ReadUntil(int master, const std::string& want) {
  std::string text;
  char buf[256];
  struct pollfd p = {master, POLLIN, 0};
  for (int i = 0; i < 100 && text.find(want) == std::string::npos; ++i) {
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Waits until the program has put the terminal into raw mode to read a key, so
// that keys written afterwards are neither echoed nor flushed (or 10 s pass).
bool WaitForRawMode(int master) {
  struct termios mode;
  for (int i = 0; i < 1000; ++i) {
    if (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
    usleep(10000);
  }
  return false;
}

TEST(DriverTerminal, EscAtAPauseEndsAndRestoresTheTerminal) {
  std::string dir = MakeTempDir();
  std::string config = ConfigText(DefaultConfigValues());
  config.replace(config.find("Setting 3;"), 10, "Setting 3 ");  // a pause for the missing ';'
  WriteFile(dir, "kivo.cfg", config);
  TerminalRun run = StartOnTerminal(dir);
  ASSERT_GT(run.pid, 0);
  EXPECT_NE(ReadUntil(run.master, "ESC to exit.").find("Tap a key to continue.  ESC to exit."),
            std::string::npos);
  ASSERT_TRUE(WaitForRawMode(run.master));
  // Raw mode: typed keys are not echoed, an arrow key is one key, Ctrl-C is a key.
  ASSERT_EQ(write(run.master, "\x1b[A", 3), 3);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = waitpid(run.pid, &status, WNOHANG) == run.pid;
    if (!ended) usleep(10000);
  }
  if (!ended) kill(run.pid, SIGKILL);
  ASSERT_TRUE(ended) << "the arrow key did not end the pause";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);  // the file's error
  EXPECT_EQ(ReadUntil(run.master, "[A").find("[A"), std::string::npos) << "the key was echoed";
  close(run.master);

  run = StartOnTerminal(dir);
  ASSERT_GT(run.pid, 0);
  ReadUntil(run.master, "ESC to exit.");
  ASSERT_TRUE(WaitForRawMode(run.master));
  ASSERT_EQ(write(run.master, "\x1b", 1), 1);
  waitpid(run.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  struct termios mode;
  ASSERT_EQ(tcgetattr(run.master, &mode), 0);
  EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | ISIG), static_cast<tcflag_t>(ECHO | ICANON | ISIG));
  close(run.master);
  RemoveTree(dir);
}

}  // namespace
