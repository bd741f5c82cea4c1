// Every kind of pause at a real pseudo-terminal, on a small model: the keys
// each pause takes, and the terminal's mode back to cooked on every way out
// (ESC, the save prompt, the end of the run, a fatal error, a signal during a key wait or
// during the run).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "e2e/model_fixture.h"
#include "support/pty_run.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::ReadFile;

const char kPause[] = "Tap a key to continue.  ESC to exit.";
const char kSave[] = "Would you like to save vector and macro data?";

struct Step {
  std::string waitFor;  // text on the terminal before the keys
  std::string keys;     // empty: send `signal` instead
  int signal = 0;
};

struct Case {
  std::string name;
  std::function<void(ModelFolder&)> change;
  std::vector<Step> steps;
  int status;              // exit status, or 128 + the signal that ended it
  std::string printed;     // in standard output ("" for nothing to check)
  std::string notPrinted;  // never in standard output
  bool vamUnchanged;       // no year of the VAM file written
};

// A vector fix bank that cannot be used pauses to offer a save at start-up.
void BadFixBank(ModelFolder& m) {
  model_e2e::WriteText(m.Path("fixes.fin"), "not a fix bank");
}

TEST(PauseTerminal, EveryPauseAndEveryWayOut) {
  const std::string finished = "The run has finished.";
  const std::string timed = "Total execution time:";
  const Case cases[] = {
      {"start-up save pause: a key goes on",
       BadFixBank,
       {{kPause, "x"}, {kPause, "x"}},
       0,
       timed,
       "",
       false},
      {"start-up save pause: ESC, then no save",
       BadFixBank,
       {{kPause, "\x1b"}, {kSave, "n"}},
       1,
       "",
       finished,
       true},
      {"start-up save pause: ESC, then save",
       BadFixBank,
       {{kPause, "\x1b"}, {kSave, "y"}},
       1,
       "",
       finished,
       false},
      {"end of the run: ESC", nullptr, {{kPause, "\x1b"}}, 1, finished, timed, false},
      {"end of the run: Ctrl-C is a key", nullptr, {{kPause, "\x03"}}, 0, timed, "", false},
      {"lastdata pause: ESC before any year",
       [](ModelFolder& m) { model_e2e::WriteText(m.Path("lastdata"), "nosuch 1999\n"); },
       {{kPause, "\x1b"}},
       1,
       "Cannot set Last Date for nosuch.",
       finished,
       true},
      {"a fatal error in a year after a start-up pause",
       [](ModelFolder& m) {
         BadFixBank(m);
         m.forecastYear = 2000;  // the equations run in the last year
         m.WriteConfig();
         model_e2e::WriteText(m.Path("import.eqn"), "1 2 2000\nim9 9 L 2\n1 2\n0.5 2 0.1\n");
       },
       {{kPause, "x"}},
       1,
       "",
       finished,
       false},
      // A signal ends a key wait as the end of input would: at the end of the
      // run the program ends with the signal's status; at start-up, before
      // the run has begun, it ends at once, writing nothing.
      {"SIGTERM in the end-of-run key wait",
       nullptr,
       {{kPause, "", SIGTERM}},
       128 + SIGTERM,
       timed,
       "",
       false},
      {"SIGINT in a start-up key wait",
       BadFixBank,
       {{kPause, "", SIGINT}},
       128 + SIGINT,
       "",
       "The run was interrupted",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFolder m(3);
    m.lastYear = 2000;
    m.Write();
    if (c.change) c.change(m);
    const std::string vamBefore = ReadFile(m.Path("model.vam"));
    PtyRun run = StartOnPty(KIVO_BIN, {"run.cfg"}, m.dir);
    ASSERT_GT(run.pid, 0);
    for (const Step& s : c.steps) {
      ASSERT_TRUE(ReadUntil(run, s.waitFor)) << "waiting for " << s.waitFor << ":\n"
                                             << run.screen << "\nstdout:\n"
                                             << ReadFile(m.Path("stdout.txt"));
      ASSERT_TRUE(WaitForRawMode(run));
      run.screen.clear();
      if (s.keys.empty()) {
        kill(run.pid, s.signal);
      } else {
        ASSERT_TRUE(SendKeys(run, s.keys));
      }
    }
    int status = WaitForEnd(run);
    ASSERT_NE(status, -1) << "still running; the terminal showed:\n" << run.screen;
    int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::string out = ReadFile(m.Path("stdout.txt"));
    EXPECT_EQ(ended, c.status) << out;
    EXPECT_TRUE(c.printed.empty() || out.find(c.printed) != std::string::npos) << out;
    EXPECT_TRUE(c.notPrinted.empty() || out.find(c.notPrinted) == std::string::npos) << out;
    // The start-up writes the run title into the header; no year is written.
    const size_t records = static_cast<size_t>(m.layout.startpsn());
    EXPECT_TRUE(!c.vamUnchanged ||
                ReadFile(m.Path("model.vam")).substr(records) == vamBefore.substr(records));
    EXPECT_TRUE(TerminalCooked(run));
    ClosePty(run);
  }
}

// A signal while the run computes, with the terminal as standard input: the
// run ends between years (143) or, if it has reached its end pause, by the
// signal there; the terminal is cooked either way.
TEST(PauseTerminal, SignalDuringTheRunLeavesTheTerminalCooked) {
  ModelFolder m(40);
  m.Write();
  PtyRun run = StartOnPty(KIVO_BIN, {"run.cfg"}, m.dir);
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(ReadUntil(run, "\x1b[2J"));  // the screen is cleared at start-up
  kill(run.pid, SIGTERM);
  int status = WaitForEnd(run);
  ASSERT_NE(status, -1);
  int ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_EQ(ended, 128 + SIGTERM);
  EXPECT_TRUE(TerminalCooked(run));
  ClosePty(run);
}

}  // namespace
