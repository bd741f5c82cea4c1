/*
 * Characters come from a C string or a console line through nextChar; readToken groups them, and
 * nextToken keeps the last token so that ungetToken can have it delivered again. One character of
 * look-ahead is held in the same way, because a name or number ends only once a character outside
 * it has been read. The field current steers the source: a line end or -1 in it makes the next
 * fresh read ask the console.
 */
#include "expr/chopper.h"

#include "expr/console_line.h"

namespace {

bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// Printable ASCII other than the blank, letters and digits.
bool IsPunctuation(int c) {
  return c > ' ' && c < 127 && !IsLetter(c) && !IsDigit(c);
}

bool IsNameChar(int c) {
  switch (c) {
    case '.':
    case '_':
    case '$':
    case '\\':
    case ':':
    case '&':
    case '!':
      return true;
    default:
      return IsLetter(c) || IsDigit(c);
  }
}

bool IsNumberChar(int c, int before) {
  // A sign belongs to the number only right after a capital E: 1E-5 is one token, while 1-5 gives
  // 1, then '-', then 5.
  return IsDigit(c) || c == '.' || c == 'E' || ((c == '+' || c == '-') && before == 'E');
}

bool ContinuesStatement(int kind) {
  return kind == '+' || kind == '-' || kind == '/' || kind == '*' || kind == ',' || kind == '_';
}

}  // namespace

Chopper::Chopper() {
  resetHistory();
}

void Chopper::resetHistory() {
  history.clear();
}

void Chopper::setInput(const char* text) {
  cursor_ = text;
  // Anything but a line end or -1 serves here; with either of those the first nextChar would fetch
  // a console line instead of reading the text.
  current = 'a';
  pushedChar = 0;
  charPushed = 0;
}

bool Chopper::editLine() {
  std::string typed;
  bool got = ReadConsoleLine(history, &typed);
  line = got ? typed + "\r\n" : std::string();
  cursor_ = got ? line.c_str() : nullptr;
  return got;
}

int16_t Chopper::nextChar() {
  // The pushed character goes out before current is tested, so a line end read as look-ahead after
  // a name is delivered without fetching another line.
  if (charPushed == 1) {
    current = pushedChar;
    pushedChar = 0;
    charPushed = 0;
    return current;
  }
  if (current == '\n' || current == -1) {
    if (!editLine()) {
      current = -1;
      return current;
    }
  }
  if (cursor_ == nullptr) {
    current = -1;
    return current;
  }
  // A zero ends the text; the cursor never moves past it.
  unsigned char c = static_cast<unsigned char>(*cursor_);
  if (c != 0) ++cursor_;
  if (c == '\r') {
    c = static_cast<unsigned char>(*cursor_);
    if (c != 0) ++cursor_;
  }
  current = c;
  return current;
}

void Chopper::ungetChar(int16_t c) {
  pushedChar = c;
  charPushed = 1;
}

void Chopper::ungetToken() {
  tokenPushed = 1;
}

int Chopper::nextToken(std::string* text) {
  if (tokenPushed == 1) {
    tokenPushed = 0;
    *text = lastText;
    return lastKind;
  }
  int kind = readToken(text);
  if (kind != 'e') lastText = *text;
  lastKind = kind;
  return kind;
}

int Chopper::readToken(std::string* text) {
  int c;
  do {
    c = nextChar();
  } while (c == ' ' || c == '\t');
  if (c == 0 || c == -1) return 'e';
  text->assign(1, static_cast<char>(c));

  if (c == '#') {
    do {
      c = nextChar();
    } while (c != '\n' && c != 0 && c != -1);
    return c == '\n' ? 'f' : 'e';
  }
  if (c == '"') {
    text->clear();
    for (;;) {
      c = nextChar();
      if (c == '"') return 'a';
      if (c == '\n') return 'f';
      if (c == 0 || c == -1) return 'e';
      if (text->size() < kLastTextMax) text->push_back(static_cast<char>(c));
    }
  }
  const bool number = IsDigit(c) || c == '.';
  const bool name = !number && (IsLetter(c) || c == '\\');
  if (number || name) {
    int before = c;
    for (;;) {
      c = nextChar();
      bool takes = number ? IsNumberChar(c, before) : IsNameChar(c);
      if (!takes || text->size() >= kTokenMax) break;
      text->push_back(static_cast<char>(c));
      before = c;
    }
    ungetChar(static_cast<int16_t>(c));
    return number ? 'n' : 'a';
  }
  if (IsPunctuation(c)) return c;
  if (c == 27) return 27;
  if (c == '\n') return 'f';
  return 'c';
}

int Chopper::skipStatement() {
  std::string text;
  int before = 0;
  for (;;) {
    int kind = nextToken(&text);
    if (kind == 'e') return 'e';
    // In "a + # note" the comment's 'f' follows '+' and is passed over; before is then 'f', so a
    // blank line after it ends the statement.
    if (kind == 'f' && !ContinuesStatement(before)) return 'f';
    before = kind;
  }
}
