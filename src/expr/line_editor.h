// The console line editor's state: the line being typed, its cursor, the
// insert/overtype mode and the history of remembered lines, with one step that
// applies a key. Nothing here writes to the console; console_line.h draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A line holds at most this many typed characters: with its "\r\n" and a
// terminating zero it fills the reader's 1200-character line. Typing stops there.
constexpr size_t kLineTextMax = 1197;
// The history keeps fewer than this many characters, each line counting its
// length plus one, and at most kHistoryLines lines.
constexpr size_t kHistoryChars = 600;
constexpr size_t kHistoryLines = 29;

// Key codes of the editor. Extended keys arrive as 0 followed by a scan code.
namespace keys {
constexpr int kInterrupt = 3;
constexpr int kBackspace = 8;
constexpr int kLineFeed = 10;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kDelete = 127;  // what most terminals send for Backspace
constexpr int kF3 = 61;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kIns = 82;
constexpr int kDel = 83;
constexpr int kCtrlLeft = 115;
constexpr int kCtrlRight = 116;
constexpr int kCtrlPgUp = 132;
}  // namespace keys

// The remembered lines, oldest first.
class LineHistory {
 public:
  void clear() { lines_.clear(); }
  size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const std::string& at(size_t k) const { return lines_[k]; }
  const std::string& newest() const { return lines_.back(); }
  // Characters the lines take, each its length plus one.
  size_t used() const;
  // Adds `line` as the newest, first dropping the oldest lines (at least one,
  // at least as many as leave 28, and as many more as free the characters it
  // needs) when it would bring the text to 600 characters or there are 29
  // lines. A line that cannot fit even alone (599 characters or more) is not
  // remembered and the history stays as it was.
  void remember(const std::string& line);

 private:
  std::vector<std::string> lines_;
};

// What a key asks of the caller once the state has changed.
enum class EditAction {
  kNone,       // redraw the line
  kEnter,      // the line is complete
  kInterrupt,  // end the program
  kList,       // list the history, then go on with an empty line
  kMode,       // the insert/overtype mode changed
};

struct LineEditor {
  std::string text;
  size_t cursor = 0;
  bool overtype = false;
  // Up/Down position among the history lines; history.size() is "after the
  // newest", where editing starts.
  size_t recall = 0;
  // The line came from Up or Down and has not been edited since.
  bool recalled = false;

  // Empty line, insert mode, recall position after the newest history line.
  void start(const LineHistory& history);
  // Applies `key` (0..255, or `scan` of an extended key when key is 0).
  EditAction apply(int key, int scan, LineHistory& history);
  // Remembers the finished line in `history` unless it was recalled unedited.
  void finish(LineHistory& history) const;
};
