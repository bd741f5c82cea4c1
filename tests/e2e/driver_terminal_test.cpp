// The built program at a terminal: a pseudo-terminal is its standard input,
// standard error and controlling terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "support/kivo_run.h"
#include "support/pty_run.h"

namespace {

bool ExitedWith(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A configuration line without ';' pauses; after a key other than ESC the
// reader goes on and reports its error count, after ESC it ends at once.
TEST(DriverTerminal, KeysAtAPauseAndTheTerminalAfterwards) {
  std::string dir = MakeTempDir();
  std::string config = ConfigText(DefaultConfigValues());
  config.replace(config.find("Setting 3;"), 10, "Setting 3 ");
  WriteFile(dir, "kivo.cfg", config);
  const std::string counted = "There were 1 errors in reading the configuration file.\n";
  struct Case {
    const char* name;
    const char* keys;
    bool goesOn;
  };
  const Case cases[] = {
      {"arrow key: one key, not ESC", "\x1b[A", true},
      {"Ctrl-C: a key in raw mode", "\x03", true},
      {"lone ESC", "\x1b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run = StartOnPty(KIVO_BIN, {}, dir);
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(ReadUntil(run, "Tap a key to continue.  ESC to exit.")) << run.screen;
    ASSERT_TRUE(WaitForRawMode(run));
    ASSERT_TRUE(SendKeys(run, c.keys));
    int status = WaitForEnd(run);
    ASSERT_NE(status, -1) << "the key did not end the pause";
    EXPECT_TRUE(ExitedWith(status, 1)) << status;
    std::string out = ReadFileText(dir + "/stdout.txt");
    EXPECT_EQ(out.find(counted) != std::string::npos, c.goesOn) << out;
    EXPECT_EQ(run.screen.find("[A"), std::string::npos) << "the key was echoed";
    EXPECT_TRUE(TerminalCooked(run));
    ClosePty(run);
  }
  RemoveTree(dir);
}

}  // namespace
