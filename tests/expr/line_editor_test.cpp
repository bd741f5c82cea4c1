/*
 * Checks the line editor at two levels. The LineEditor tests feed scripted keys straight into
 * apply and look at the text, cursor and history; the ConsoleLine tests run ReadConsoleLine over a
 * scripted console and compare what it returns and draws. Both levels share a LineHistory, which
 * start receives, the recall keys read and finish may extend. The history's own limits on the
 * number of lines and characters are tested apart from the keys.
 */
#include "expr/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "expr/console_line.h"

namespace {

// Keys as a script: "\0" + scan code for an extended key.
std::string Ext(int scan) {
  // The zero byte is built by count, since a string made from the literal "\0" would end before
  // it.
  return std::string(1, '\0') + static_cast<char>(scan);
}

// Applies `script` to a fresh line over `history`; returns the line at the
// first Enter (or at the end of the script).
LineEditor Type(const std::string& script, LineHistory& history) {
  LineEditor e;
  e.start(history);
  for (size_t i = 0; i < script.size(); ++i) {
    // The casts keep bytes above 127 from turning negative. A zero byte takes the next byte as its
    // scan code; one at the very end of the script is applied with scan code 0.
    int key = static_cast<unsigned char>(script[i]);
    int scan = key == 0 && i + 1 < script.size() ? static_cast<unsigned char>(script[++i]) : 0;
    if (e.apply(key, scan, history) == EditAction::kEnter) break;
  }
  return e;
}

LineHistory HistoryOf(const std::vector<std::string>& lines) {
  LineHistory h;
  for (const std::string& line : lines) h.remember(line);
  return h;
}

TEST(LineEditor, Keys) {
  using namespace keys;
  struct Case {
    const char* what;
    std::string script;
    std::string text;
    size_t cursor;
  };
  const std::string left = Ext(kLeft), right = Ext(kRight), home = Ext(kHome), end = Ext(kEnd);
  // A fresh line starts in insert mode and Ins toggles it. The words of "one two  three" start at
  // 0, 4 and 9, which are the stops of Ctrl-Left and Ctrl-Right. The escape script is split in two
  // literals because "d" would otherwise be read as a further hex digit.
  const Case cases[] = {
      {"typing", "a+b", "a+b", 3},
      {"backspace", "abc\b", "ab", 2},
      {"backspace as DEL", "abc\x7f", "ab", 2},
      {"backspace at the start", "\bab" + home + "\b", "ab", 0},
      {"insert before", "ac" + left + "b", "abc", 2},
      {"left stops at the start", "a" + left + left + left + "b", "ba", 1},
      {"home and end", "bc" + home + "a" + end + "d", "abcd", 4},
      {"del", "abc" + home + Ext(kDel), "bc", 0},
      {"del at the end", "abc" + Ext(kDel), "abc", 3},
      {"overtype", "abcd" + home + Ext(kIns) + "xy", "xycd", 2},
      {"overtype at the end appends", "ab" + Ext(kIns) + "cd", "abcd", 4},
      {"insert again", "ab" + home + Ext(kIns) + Ext(kIns) + "x", "xab", 1},
      {"escape discards",
       "abc\x1b"
       "d",
       "d", 1},
      {"ctrl-left", "one two  three" + Ext(kCtrlLeft), "one two  three", 9},
      {"ctrl-left twice", "one two  three" + Ext(kCtrlLeft) + Ext(kCtrlLeft), "one two  three", 4},
      {"ctrl-right", "one two  three" + home + Ext(kCtrlRight), "one two  three", 4},
      {"ctrl-right over blanks", "one two  three" + home + Ext(kCtrlRight) + Ext(kCtrlRight),
       "one two  three", 9},
      {"right inside the line", "abc" + home + right + "x", "axbc", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineHistory h;
    LineEditor e = Type(c.script, h);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.cursor, c.cursor);
  }
}

TEST(LineEditor, HistoryKeys) {
  using namespace keys;
  struct Case {
    const char* what;
    std::string script;
    std::string text;
  };
  const std::string up = Ext(kUp), down = Ext(kDown);
  // Right and F3 copy from the newest line only with the cursor at the end of the text, starting
  // at the same position: after "th" the next characters of "third" are "i" and "r". The first
  // Down goes to the oldest line, as if wrapping past the newest.
  const Case cases[] = {
      {"up gives the newest", up, "third"},
      {"up twice", up + up, "second"},
      {"up wraps to the newest", up + up + up + up, "third"},
      {"down wraps to the oldest", down, "first"},
      {"down after up", up + up + down, "third"},
      {"right copies from the newest", "th" + Ext(kRight) + Ext(kRight), "thir"},
      {"F3 copies the rest", "th" + Ext(kF3), "third"},
      {"F3 not at the end", "tx" + Ext(kLeft) + Ext(kF3), "tx"},
      {"F3 past the newest", "thirdly" + Ext(kF3), "thirdly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineHistory h = HistoryOf({"first", "second", "third"});
    EXPECT_EQ(Type(c.script, h).text, c.text);
  }
  LineHistory h = HistoryOf({"first"});
  LineEditor e = Type("abc" + Ext(kCtrlPgUp), h);
  EXPECT_EQ(e.text, "");
  EXPECT_TRUE(h.empty());
}

TEST(LineEditor, RecalledLinesAreRememberedOnlyWhenEdited) {
  using namespace keys;
  LineHistory h = HistoryOf({"a", "b"});
  // finish decides what is remembered: an untouched recalled line is not added a second time,
  // while "b" edited to "bx" becomes a new entry.
  Type(Ext(kUp), h).finish(h);
  EXPECT_EQ(h.size(), 2u);
  Type(Ext(kUp) + "x", h).finish(h);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h.newest(), "bx");
  Type("", h).finish(h);  // an empty line typed directly counts
  EXPECT_EQ(h.size(), 4u);
  EXPECT_EQ(h.newest(), "");
}

TEST(LineEditor, TypingStopsAtTheEndOfTheLine) {
  LineHistory h;
  LineEditor e = Type(std::string(kLineTextMax + 10, 'z'), h);
  EXPECT_EQ(e.text.size(), kLineTextMax);
  // In a full line overtyping still works, because replacing a character does not lengthen the
  // text.
  e = Type(std::string(kLineTextMax, 'z') + Ext(keys::kHome) + Ext(keys::kIns) + "ab", h);
  EXPECT_EQ(e.text.substr(0, 3), "abz");
  EXPECT_EQ(e.text.size(), kLineTextMax);
}

TEST(LineHistory, DroppingRule) {
  LineHistory h;
  for (int k = 0; k < 29; ++k) h.remember(std::to_string(k));
  EXPECT_EQ(h.size(), 29u);
  h.remember("new");  // 29 held: the oldest goes, 28 stay
  ASSERT_EQ(h.size(), 29u);
  EXPECT_EQ(h.at(0), "1");
  EXPECT_EQ(h.newest(), "new");

  LineHistory c;
  for (int k = 0; k < 5; ++k) c.remember(std::string(99, char('a' + k)));  // 5 x 100
  EXPECT_EQ(c.used(), 500u);
  c.remember(std::string(98, 'f'));  // would reach 599: fits
  EXPECT_EQ(c.size(), 6u);
  EXPECT_EQ(c.used(), 599u);
  c.remember("g");  // would reach 601: the oldest goes
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c.at(0), std::string(99, 'b'));
  c.remember(std::string(250, 'h'));  // 501 + 251: two lines go
  EXPECT_EQ(c.size(), 5u);
  EXPECT_EQ(c.used(), 552u);
  EXPECT_EQ(c.at(0), std::string(99, 'd'));

  LineHistory d = HistoryOf({"keep"});
  d.remember(std::string(599, 'x'));  // cannot fit even alone
  ASSERT_EQ(d.size(), 1u);
  // 598 + 1 = 599 is the most the history can hold, so this line pushes out the one held.
  d.remember(std::string(598, 'y'));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.used(), 599u);
}

// The drawing layer at a (scripted) terminal.
TEST(ConsoleLine, DrawingAtATerminal) {
  ScopedConsole sc("ab" + Ext(keys::kIns) + "\r");
  sc.console.terminal = true;
  sc.console.row = 5;
  LineHistory h;
  std::string line;
  ASSERT_TRUE(ReadConsoleLine(h, &line));
  EXPECT_EQ(line, "ab");
  // The text starts at column 2 of the console's row, and each typed character redraws it whole,
  // clears the rest and puts the cursor at 2 plus its position. Ins shows the mode at row 1,
  // column 73 and returns the cursor; Enter blanks those six columns again.
  EXPECT_EQ(sc.console.output,
            "<at 5,2>a<eol><at 5,3>"
            "<at 5,2>ab<eol><at 5,4>"
            "<at 1,73><attr 112>Typovr<attr 7><at 5,4>"
            "<at 1,73>      <at 5,4>\r\n");
}

TEST(ConsoleLine, ListingAndEndOfInput) {
  struct Case {
    const char* what;
    std::vector<std::string> history;
    std::string keys;
    bool got;
    std::string line;
    std::string output;
  };
  // Without a terminal the text is written only once the line is finished, so text discarded by
  // Escape leaves no output. End of input counts as Enter if there is text and returns false if
  // there is none.
  const Case cases[] = {
      {"empty history", {}, "?x\r", true, "x", "\n  buffer empty.\r\n:x\r\n"},
      {"two lines",
       {"one", "two", "three"},
       "?\r",
       true,
       "",
       "\r\n     one\r\n     two\r\n     three\r\n:\r\n"},
      {"end of input with text", {}, "ab", true, "ab", "ab\r\n"},
      {"end of input at once", {}, "", false, "", ""},
      {"escape then end", {}, "ab\x1b", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedConsole sc(c.keys);
    LineHistory h = HistoryOf(c.history);
    std::string line;
    EXPECT_EQ(ReadConsoleLine(h, &line), c.got);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(sc.console.output, c.output);
  }
}

TEST(ConsoleLine, ListingPutsEverySecondLineAtColumn40) {
  ScopedConsole sc("?\r");
  sc.console.terminal = true;
  LineHistory h = HistoryOf({"one", "two"});
  std::string line;
  ASSERT_TRUE(ReadConsoleLine(h, &line));
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves open what is drawn after the prompt.
  EXPECT_EQ(sc.console.output.rfind("\r\n     one<at 1,40>     two\r\n:", 0), 0u);
}

TEST(ConsoleLineDeathTest, InterruptEndsTheProgramWithStatusZero) {
  // The statement runs in a child process. Status 3 would mean that ReadConsoleLine returned, so
  // status 0 shows that the interrupt itself ended the program.
  EXPECT_EXIT(
      {
        ScopedConsole sc("ab\x03");
        LineHistory h;
        std::string line;
        ReadConsoleLine(h, &line);
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
