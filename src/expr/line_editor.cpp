/*
 * Applies keys to the line being typed and keeps the remembered lines within their limits. A line
 * begins with start, takes one apply per key until that returns kEnter, and ends with finish,
 * which may add it to the history. Plain keys are handled in apply and extended ones in
 * ApplyExtended; both change the LineEditor and return what else the caller has to do. Changing
 * the text clears recalled, so a recalled line that was then edited is remembered as a new one.
 */
#include "expr/line_editor.h"

#include <algorithm>

size_t LineHistory::used() const {
  size_t n = 0;
  for (const std::string& line : lines_) n += line.size() + 1;
  return n;
}

void LineHistory::remember(const std::string& line) {
  const size_t need = line.size() + 1;
  // Tested before anything is dropped, so a line that is too long does not cost the history its
  // older lines.
  if (need >= kHistoryChars) return;
  size_t total = used();
  if (total + need >= kHistoryChars || lines_.size() >= kHistoryLines) {
    // Leaves at most 28 lines, so that the new one is at most the 29th.
    size_t drop = std::max<size_t>(
        1, lines_.size() > kHistoryLines - 1 ? lines_.size() - (kHistoryLines - 1) : 0);
    drop = std::min(drop, lines_.size());
    for (size_t k = 0; k < drop; ++k) total -= lines_[k].size() + 1;
    // Goes on dropping until the characters fit. With 590 in use and 60 needed, dropping lines
    // that count 40 and 20 leaves 530, and 530 + 60 is below 600.
    while (drop < lines_.size() && total + need >= kHistoryChars) {
      total -= lines_[drop].size() + 1;
      ++drop;
    }
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  lines_.push_back(line);
}

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

void Edited(LineEditor& e) {
  e.recalled = false;
}

void InsertChar(LineEditor& e, char c) {
  // Overtyping does not lengthen the line, so it needs no limit check. At the end of the line
  // there is nothing to replace and the character is inserted.
  if (e.overtype && e.cursor < e.text.size()) {
    e.text[e.cursor++] = c;
  } else {
    if (e.text.size() >= kLineTextMax) return;
    e.text.insert(e.cursor++, 1, c);
  }
  Edited(e);
}

void DeleteBefore(LineEditor& e) {
  if (e.cursor == 0) return;
  e.text.erase(--e.cursor, 1);
  Edited(e);
}

void DeleteAt(LineEditor& e) {
  if (e.cursor >= e.text.size()) return;
  e.text.erase(e.cursor, 1);
  Edited(e);
}

void WordRight(LineEditor& e) {
  while (e.cursor < e.text.size() && !IsBlank(e.text[e.cursor])) ++e.cursor;
  while (e.cursor < e.text.size() && IsBlank(e.text[e.cursor])) ++e.cursor;
}

void WordLeft(LineEditor& e) {
  while (e.cursor > 0 && IsBlank(e.text[e.cursor - 1])) --e.cursor;
  while (e.cursor > 0 && !IsBlank(e.text[e.cursor - 1])) --e.cursor;
}

// Right at the end of the line copies the next character of the newest line.
void Right(LineEditor& e, const LineHistory& history) {
  if (e.cursor < e.text.size()) {
    ++e.cursor;
    return;
  }
  if (history.empty() || e.text.size() >= history.newest().size()) return;
  if (e.text.size() >= kLineTextMax) return;
  // Takes the character at the same position, not the first one of the newest line: after typing
  // ab with xyz as the newest line, Right gives abz.
  e.text += history.newest()[e.text.size()];
  e.cursor = e.text.size();
  Edited(e);
}

// F3 at the end of the line copies the rest of the newest line.
void CopyRest(LineEditor& e, const LineHistory& history) {
  if (e.cursor < e.text.size() || history.empty()) return;
  const std::string& newest = history.newest();
  if (e.text.size() >= newest.size()) return;
  // The editing steps keep the text within kLineTextMax, so this count cannot wrap below zero.
  e.text += newest.substr(e.text.size(), kLineTextMax - e.text.size());
  e.cursor = e.text.size();
  Edited(e);
}

void Recall(LineEditor& e, const LineHistory& history, bool up) {
  if (history.empty()) return;
  const size_t n = history.size();
  if (up) {
    // Both directions wrap around. With three lines and recall at 3, Up visits 2, 1, 0 and then 2
    // again, while Down starts at 0. A position beyond the history counts as after the newest.
    e.recall = e.recall == 0 || e.recall > n ? n - 1 : e.recall - 1;
  } else {
    e.recall = e.recall + 1 >= n ? 0 : e.recall + 1;
  }
  e.text = history.at(e.recall).substr(0, kLineTextMax);
  e.cursor = e.text.size();
  e.recalled = true;
}

void Discard(LineEditor& e) {
  e.text.clear();
  e.cursor = 0;
  Edited(e);
}

EditAction ApplyExtended(LineEditor& e, int scan, LineHistory& history) {
  switch (scan) {
    case keys::kEnd:
      e.cursor = e.text.size();
      break;
    case keys::kHome:
      e.cursor = 0;
      break;
    case keys::kCtrlRight:
      WordRight(e);
      break;
    case keys::kCtrlLeft:
      WordLeft(e);
      break;
    case keys::kRight:
      Right(e, history);
      break;
    case keys::kF3:
      CopyRest(e, history);
      break;
    case keys::kLeft:
      if (e.cursor > 0) --e.cursor;
      break;
    case keys::kUp:
    case keys::kDown:
      Recall(e, history, scan == keys::kUp);
      break;
    case keys::kCtrlPgUp:
      Discard(e);
      history.clear();
      // Zero is the position after the newest line of an empty history.
      e.recall = 0;
      break;
    case keys::kIns:
      e.overtype = !e.overtype;
      return EditAction::kMode;
    case keys::kDel:
      DeleteAt(e);
      break;
    default:
      break;
  }
  return EditAction::kNone;
}

}  // namespace

void LineEditor::start(const LineHistory& history) {
  text.clear();
  cursor = 0;
  overtype = false;
  recall = history.size();
  recalled = false;
}

EditAction LineEditor::apply(int key, int scan, LineHistory& history) {
  switch (key) {
    case 0:
      return ApplyExtended(*this, scan, history);
    case keys::kInterrupt:
      return EditAction::kInterrupt;
    case keys::kBackspace:
    case keys::kDelete:
      DeleteBefore(*this);
      return EditAction::kNone;
    case '?':
      Discard(*this);
      return EditAction::kList;
    case keys::kEscape:
      Discard(*this);
      return EditAction::kNone;
    case keys::kEnter:
    case keys::kLineFeed:
      return EditAction::kEnter;
    default:
      InsertChar(*this, static_cast<char>(key));
      return EditAction::kNone;
  }
}

void LineEditor::finish(LineHistory& history) const {
  // A line recalled and entered unchanged is already in the history and would otherwise be stored
  // twice.
  if (!recalled) history.remember(text);
}
