#include "base/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/interrupts.h"
#include "support/kivo_run.h"

namespace {

TEST(ScriptedConsole, ScriptsKeysAndRecordsOutput) {
  ScopedConsole scoped("a\x1b");
  EXPECT_EQ(TheConsole().ReadKey(), 'a');
  EXPECT_EQ(TheConsole().ReadKey(), 27);
  EXPECT_EQ(TheConsole().ReadKey(), -1);
  TheConsole().ClearScreen();
  ConsolePrintf("x=%d", 3);
  TheConsole().MoveCursor(3, 1);
  TheConsole().ClearToEol();
  EXPECT_EQ(scoped.console.output, "<cls>x=3<at 3,1><eol>");
}

TEST(EscapeScanCode, KnownSequences) {
  struct Case {
    const char* seq;
    int scan;
  };
  const Case cases[] = {
      {"[A", 72},   {"[B", 80},     {"[D", 75},     {"[C", 77},     {"OA", 72},  {"[H", 71},
      {"[1~", 71},  {"[F", 79},     {"[4~", 79},    {"[2~", 82},    {"[3~", 83}, {"OR", 61},
      {"[13~", 61}, {"[1;5D", 115}, {"[1;5C", 116}, {"[5;5~", 132}, {"[5~", 0},  {"x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    EXPECT_EQ(EscapeScanCode(c.seq), c.scan);
  }
}

// A child process whose standard input and controlling terminal is a fresh
// pseudo-terminal; the test types on its master side.
class PtyChild {
 public:
  // Runs `body` in the child; its result is the child's exit status.
  template <typename Body>
  explicit PtyChild(Body body) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    std::string slave_name = ptsname(master);
    if (pipe(report) != 0) return;
    pid = fork();
    if (pid == 0) {
      setsid();
      int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      dup2(slave, 0);
      close(report[0]);
      _exit(body(report[1]));
    }
    close(report[1]);
  }
  ~PtyChild() {
    if (master >= 0) close(master);
    if (report[0] >= 0) close(report[0]);
  }
  // The terminal's local flags as the child left them.
  tcflag_t LocalFlags() {
    struct termios t;
    return tcgetattr(master, &t) == 0 ? t.c_lflag : 0;
  }
  // Waits (up to 5 s) until the child has put the terminal in raw mode.
  bool WaitRaw() {
    for (int i = 0; i < 500; ++i) {
      if ((LocalFlags() & ECHO) == 0) return true;
      usleep(10000);
    }
    return false;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads what the child reported through its pipe until it closes it.
  std::string Report() {
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
  }
  // What the child wrote on the terminal (waits briefly for it).
  std::string Screen() {
    std::string text;
    char buf[256];
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    return text;
  }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  int master = -1;
  int report[2] = {-1, -1};
  pid_t pid = -1;
};

int ReportKeys(int fd, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(TheConsole().ReadKey()) + " ";
  ConsolePrintf("done");
  if (write(fd, text.data(), text.size()) < 0) return 2;
  return 0;
}

TEST(TerminalConsole, MapsKeysWithoutEchoAndRestoresTheMode) {
  PtyChild child([](int fd) { return ReportKeys(fd, 15); });
  ASSERT_GT(child.pid, 0);
  tcflag_t cooked = ECHO | ICANON | ISIG;
  ASSERT_TRUE(child.WaitRaw());
  child.Type("a\x1b[A\x03\x1b[1;5D\x1b[5;5~\x1b[3~");
  usleep(100000);
  child.Type("\x1b");  // a lone ESC
  usleep(300000);
  child.Type("\x1bq\x1b[Z\x1bOR");  // ESC then a key; an unknown sequence is dropped
  EXPECT_EQ(child.Report(), "97 0 72 3 0 115 0 132 0 83 27 27 113 0 61 ");
  std::string screen = child.Screen();
  EXPECT_EQ(screen, "done");  // nothing typed was echoed
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(child.LocalFlags() & cooked, cooked);
}

TEST(TerminalConsole, ModeRestoredWhenKilledWhileWaiting) {
  PtyChild child([](int fd) { return ReportKeys(fd, 1); });
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(child.WaitRaw());
  kill(child.pid, SIGTERM);
  int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(child.LocalFlags() & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

TEST(TerminalConsole, AnsiOnlyAtATerminal) {
  PtyChild child([](int) {
    TheConsole().ClearScreen();
    TheConsole().MoveCursor(3, 5);
    TheConsole().ClearToEol();
    TheConsole().SetAttribute(0x1e);
    ConsolePrintf("hi");
    return TheConsole().IsTerminal() ? 0 : 1;
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(child.Screen(), "\x1b[2J\x1b[H\x1b[3;5H\x1b[K\x1b[0;1;33;44mhi");
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessConsole, WithoutATerminalWritesPlainTextToStandardError) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal
    dup2(err[1], 2);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    TheConsole().ClearScreen();
    TheConsole().MoveCursor(2, 2);
    TheConsole().SetAttribute(7);
    ConsolePrintf("msg %d", 1);
    int key = TheConsole().ReadKey();
    _exit(!TheConsole().IsTerminal() && key == -1 ? 0 : 1);
  }
  close(err[1]);
  std::string text;
  char buf[64];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(text, "msg 1");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A signal that comes between the wait's look at the noted signal and the wait
// itself, on a standard input that never delivers, still ends the wait: here
// SIGTERM is held back until then, as one in that gap would be.
TEST(ProcessConsole, ASignalJustBeforeAWaitOnAPipeEndsIt) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    CatchRunInterrupts();
    NoteInterrupts(true);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    kill(getpid(), SIGTERM);
    int key = TheConsole().ReadKey();
    _exit(key == -1 && PendingInterrupt() == SIGTERM ? 0 : 1);
  }
  close(in[0]);
  int status = 0;
  const bool ended = WaitOrKill(pid, 10, &status);
  close(in[1]);
  EXPECT_TRUE(ended) << "the wait went on after the signal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
