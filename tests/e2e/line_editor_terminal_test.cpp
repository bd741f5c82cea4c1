// The line editor at a real pseudo-terminal: an expression that runs past its
// text (`kivo CONFIG --eval "gdp +"`) goes on with lines typed at the terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "e2e/model_fixture.h"
#include "support/pty_run.h"

namespace {

using model_e2e::ModelFolder;

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kIns = "\x1b[2~", kDel = "\x1b[3~", kUp = "\x1b[A", kDown = "\x1b[B";
const std::string kF3 = "\x1bOR", kCtrlPgUp = "\x1b[5;5~";

class EditorAtTerminal : public testing::Test {
 protected:
  void Start(const std::string& expression) {
    model_.Write();
    run_ = StartOnPty(KIVO_BIN, {"run.cfg", "--eval", expression}, model_.dir);
    ASSERT_GT(run_.pid, 0);
  }
  void TearDown() override {
    if (run_.pid > 0 && run_.master >= 0) WaitForEnd(run_, 1000);
    ClosePty(run_);
  }

  // A new line begins with a query of the cursor position. The answer is row 1,
  // the row the editor takes when no answer comes in time, so that a slow
  // answer changes nothing (the editor passes over it as an unknown key).
  void AnswerCursorQuery() {
    ASSERT_TRUE(ReadUntil(run_, "\x1b[6n")) << run_.screen;
    run_.screen.clear();
    ASSERT_TRUE(SendKeys(run_, "\x1b[1;1R"));
    usleep(250000);  // the editor reads the answer, then waits for a key
  }

  // Sends `key` once the editor waits for one, then waits for `shown`.
  void Key(const std::string& key, const std::string& shown) {
    ASSERT_TRUE(WaitForRawMode(run_));
    run_.screen.clear();
    ASSERT_TRUE(SendKeys(run_, key));
    ASSERT_TRUE(ReadUntil(run_, shown))
        << "after " << testing::PrintToString(key) << ": " << testing::PrintToString(run_.screen);
  }
  // The line redrawn as `text` with the cursor after `cursor` characters.
  std::string Line(const std::string& text, int cursor) const {
    return "\x1b[1;2H" + text + "\x1b[K\x1b[1;" + std::to_string(cursor + 2) + "H";
  }
  // Sends the key that ends the run; returns its wait status and standard output.
  int Last(const std::string& key, std::string* out) {
    if (!WaitForRawMode(run_) || !SendKeys(run_, key)) return -1;
    int status = WaitForEnd(run_);
    *out = model_e2e::ReadFile(model_.Path("stdout.txt"));
    return status;
  }

  ModelFolder model_;
  PtyRun run_;
};

bool ExitedWith(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TEST_F(EditorAtTerminal, EditingKeys) {
  ASSERT_NO_FATAL_FAILURE(Start("gdp +"));
  ASSERT_NO_FATAL_FAILURE(AnswerCursorQuery());
  Key("1", Line("1", 1));
  Key("2", Line("12", 2));
  Key(kLeft, Line("12", 1));
  Key("3", Line("132", 2));
  Key(kHome, Line("132", 0));
  Key(kIns, "Typovr");
  Key("9", Line("932", 1));
  Key(kIns, "\x1b[1;73H      ");
  Key(kEnd, Line("932", 3));
  Key("\x7f", Line("93", 2));
  Key(kHome, Line("93", 0));
  Key(kDel, Line("3", 0));
  Key(kRight, Line("3", 1));
  Key("8", Line("38", 2));
  Key("\x1b", Line("", 0));
  Key("4", Line("4", 1));
  std::string out;
  EXPECT_TRUE(ExitedWith(Last("\r", &out), 0));
  EXPECT_NE(out.find("2003 1504\n"), std::string::npos) << out;
  EXPECT_TRUE(TerminalCooked(run_));
}

TEST_F(EditorAtTerminal, HistoryKeysAndListing) {
  ASSERT_NO_FATAL_FAILURE(Start("gdp +"));
  ASSERT_NO_FATAL_FAILURE(AnswerCursorQuery());
  Key("1", Line("1", 1));
  Key("+", Line("1+", 2));
  Key("\r", "\r\n");
  ASSERT_NO_FATAL_FAILURE(AnswerCursorQuery());
  Key(kUp, Line("1+", 2));
  Key(kDown, Line("1+", 2));  // one line: Down wraps to it
  Key("\r", "\r\n");          // recalled unedited: not remembered again
  ASSERT_NO_FATAL_FAILURE(AnswerCursorQuery());
  Key("?", "\x1b[6n");  // the listing, then the cursor query of the fresh line
  EXPECT_NE(run_.screen.find("\n     1+\r"), std::string::npos) << run_.screen;
  ASSERT_NO_FATAL_FAILURE(AnswerCursorQuery());
  Key(kF3, Line("1+", 2));
  Key(kCtrlPgUp, Line("", 0));
  Key(kUp, Line("", 0));  // the history is empty now
  Key("5", Line("5", 1));
  std::string out;
  EXPECT_TRUE(ExitedWith(Last("\r", &out), 0));
  EXPECT_NE(out.find("2003 1507\n"), std::string::npos) << out;
}

TEST_F(EditorAtTerminal, InterruptKeyEndsTheRunAndRestoresTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(Start("gdp *"));
  ASSERT_NO_FATAL_FAILURE(AnswerCursorQuery());
  Key("7", Line("7", 1));
  std::string out;
  EXPECT_TRUE(ExitedWith(Last("\x03", &out), 0));
  EXPECT_EQ(out.find("2003 "), std::string::npos);
  EXPECT_TRUE(TerminalCooked(run_));
}

}  // namespace
