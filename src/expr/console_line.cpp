/*
 * ReadConsoleLine takes key codes one by one, hands them to LineEditor::apply and carries out the
 * action that comes back, until Enter, the interrupt key or the end of input. The text and its
 * cursor live in the LineEditor, while Screen holds what drawing needs, above all the row being
 * edited. That row is taken before the first key and again after a history listing.
 */
#include "expr/console_line.h"

#include <cstdio>
#include <cstdlib>

#include "base/console.h"
#include "base/exit_program.h"

namespace {

constexpr int kMarkRow = 1;
constexpr int kMarkColumn = 73;
constexpr int kMarkAttribute = 112;
constexpr int kListColumn = 40;

struct Screen {
  Console& console;
  bool terminal;
  int row = 1;
  int attribute = 7;
};

void DrawLine(Screen& s, const LineEditor& e) {
  if (!s.terminal) return;
  s.console.MoveCursor(s.row, 2);
  s.console.Write(e.text);
  // Removes what a longer text drawn earlier left behind; it has to run while the cursor still
  // stands just after the new text.
  s.console.ClearToEol();
  s.console.MoveCursor(s.row, 2 + static_cast<int>(e.cursor));
}

// "Typovr" in overtype mode, six blanks in insert mode.
void DrawMark(Screen& s, const LineEditor& e, bool overtype) {
  if (!s.terminal) return;
  s.console.MoveCursor(kMarkRow, kMarkColumn);
  if (overtype) {
    s.console.SetAttribute(kMarkAttribute);
    s.console.Write("Typovr");
    s.console.SetAttribute(s.attribute);
  } else {
    s.console.Write("      ");
  }
  s.console.MoveCursor(s.row, 2 + static_cast<int>(e.cursor));
}

// Each remembered line on a line of its own, every second one at column 40 of
// the row before; then a fresh prompt.
void ListHistory(Screen& s, const LineHistory& history) {
  if (history.empty()) {
    s.console.Write("\n  buffer empty.");
  } else {
    for (size_t k = 0; k < history.size(); ++k) {
      if (k % 2 == 1 && s.terminal) {
        int row = 1, col = 1;
        s.console.CursorPosition(&row, &col);
        s.console.MoveCursor(row, kListColumn);
        s.console.Write("     " + history.at(k));
      } else {
        s.console.Write("\r\n     " + history.at(k));
      }
    }
  }
  s.console.Write("\r\n:");
  // The listing has moved the prompt, perhaps scrolling the screen, so the row is asked for anew;
  // DrawLine would otherwise go on writing at the old one.
  if (s.terminal) {
    int col = 1;
    s.console.CursorPosition(&s.row, &col);
  }
}

}  // namespace

bool ReadConsoleLine(LineHistory& history, std::string* line) {
  Console& console = TheConsole();
  Screen s{console, console.IsTerminal()};
  if (s.terminal) {
    int col = 1;
    console.CursorPosition(&s.row, &col);
  }
  s.attribute = console.Attribute();
  LineEditor e;
  e.start(history);
  for (;;) {
    int key = console.ReadKey();
    int scan = 0;
    // A code of 0 announces a second one, so both are read before apply sees them; input that ends
    // between the two is treated as ended.
    if (key == 0) scan = console.ReadKey();
    if (key < 0 || scan < 0) {
      if (e.text.empty()) return false;
      key = keys::kEnter;
    }
    switch (e.apply(key, scan, history)) {
      case EditAction::kInterrupt:
        console.Write("\r\n");
        std::fflush(nullptr);
        ExitProgram(0, ExitReason::kInterruptKey);
      case EditAction::kList:
        ListHistory(s, history);
        break;
      case EditAction::kMode:
        DrawMark(s, e, e.overtype);
        break;
      case EditAction::kEnter:
        e.finish(history);
        DrawMark(s, e, false);
        if (!s.terminal) console.Write(e.text);
        console.Write("\r\n");
        *line = e.text;
        return true;
      case EditAction::kNone:
        DrawLine(s, e);
        break;
    }
  }
}
