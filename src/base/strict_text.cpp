/*
 * Cuts text into lines and words that carry their positions, and tests whether a word is strictly
 * a number. Two cursors walk the lines: WordCursor hands out whole words from SplitWords,
 * NumberCursor the numbers TraceNumber finds, with MisreadWord telling where a word says something
 * else. Both cursors keep a pointer to the caller's lines, which must outlive them.
 */
#include "base/strict_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool ReadTextLines(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string line;
  // True while bytes have been read since the last '\n'. A last line without a line end is thus
  // kept, and a final '\n' adds no empty line: "a" and "a\n" both give one line.
  bool pending = false;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    pending = true;
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
    line.clear();
    pending = false;
  }
  if (pending) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  std::fclose(file);
  return true;
}

std::vector<TextWord> SplitWords(const std::string& line, int lineNumber) {
  std::vector<TextWord> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back({line.substr(start, i - start), lineNumber, static_cast<int>(start) + 1});
  }
  return words;
}

bool StrictInteger(std::string_view word, long* value) {
  if (word.empty() || word.size() > 20) return false;
  std::string text(word);
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
  }
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0) return false;
  *value = v;
  return true;
}

bool StrictReal(std::string_view word, double* value) {
  if (word.empty() || word.size() > 64) return false;
  std::string text(word);
  // Decimal only: strtod would also take "inf", "nan" and hexadecimal.
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
        c != 'e' && c != 'E') {
      return false;
    }
  }
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The character test still lets "1e" or "1-2" through; strtod stops early on them, so the end
  // must be the end of the word.
  if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool LooksNumeric(std::string_view word) {
  auto digit = [&](size_t k) {
    return k < word.size() && std::isdigit(static_cast<unsigned char>(word[k]));
  };
  if (digit(0)) return true;
  if (word.empty()) return false;
  if (word[0] == '+' || word[0] == '-')
    return digit(1) || (word.size() > 1 && word[1] == '.' && digit(2));
  return word[0] == '.' && digit(1);
}

WordCursor::WordCursor(const std::vector<std::string>& lines, size_t line)
    : lines_(&lines), line_(line) {
  Load();
}

// Passes over blank lines. At the end of the text line_ stays on the last line and *word is left
// as it was.
bool WordCursor::Next(TextWord* word) {
  while (index_ >= words_.size()) {
    if (line_ + 1 >= lines_->size()) return false;
    ++line_;
    Load();
  }
  *word = words_[index_++];
  return true;
}

std::vector<TextWord> WordCursor::Rest() const {
  return std::vector<TextWord>(words_.begin() + static_cast<long>(index_), words_.end());
}

void WordCursor::Load() {
  words_ = line_ < lines_->size() ? SplitWords((*lines_)[line_], static_cast<int>(line_) + 1)
                                  : std::vector<TextWord>();
  index_ = 0;
}

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string MisreadWord(const std::string& line, int start, int end, bool real, int* wordStart) {
  const int n = static_cast<int>(line.size());
  int ws = start, we = end;
  while (ws > 0 && !Blank(line[ws - 1])) --ws;
  while (we < n && !Blank(line[we])) ++we;
  *wordStart = ws;
  // The numbers the scanner reads from the word.
  const std::string word = line.substr(ws, we - ws);
  std::string numbers;
  ScanTrace t;
  int count = 0;
  // Each turn starts where the last number ended; t.end > p makes sure the loop moves on and ends.
  for (int p = 0; TraceNumber(real, word, p, &t) > 0 && t.end > p; p = t.end)
    numbers += (count++ > 0 ? " and " : "") + t.text;
  // A label may end in '=' or ':' and brackets or quotes may hold the number,
  // a comma or semicolon may follow it; anything else glued to it, a letter,
  // a point, a digit or a byte of another alphabet, makes another number of
  // it than is written ("0.0O23", "2O35", "x5", "3.7" for a whole number).
  static const char kBefore[] = "=:([{<\"'$#";
  static const char kAfter[] = ",;:)]}>\"'";
  const bool before = start > ws && std::strchr(kBefore, line[start - 1]) == nullptr;
  const bool after = end < we && std::strchr(kAfter, line[end]) == nullptr;
  // Two numbers in one word are always a misreading. A single one is judged by its direct
  // neighbours: "n=5" passes since '=' is in kBefore, "x5" does not.
  if (count < 2 && !before && !after) return "";
  return "\"" + word + "\" is read as " + numbers;
}

NumberCursor::NumberCursor(const std::vector<std::string>& lines, size_t line, size_t column,
                           bool real)
    : lines_(&lines), line_(line), position_(column), real_(real) {}

bool NumberCursor::Next(ScannedNumber* number) {
  ScanTrace t;
  while (line_ < lines_->size()) {
    const std::string& text = (*lines_)[line_];
    if (TraceNumber(real_, text, static_cast<int>(position_), &t) > 0) {
      position_ = static_cast<size_t>(t.end);
      *number = ScannedNumber();
      number->value = t.value;
      number->line = static_cast<int>(line_) + 1;
      number->column = t.start + 1;
      number->warning = t.warning;
      constexpr int kPiece = kScanLineSize - 1;
      // t.end is exclusive, hence the - 1. With pieces of 239 characters, a number at indexes 237
      // to 240 lies in pieces 0 and 1 and is split.
      if (!splitSeen_ && t.start / kPiece != (t.end - 1) / kPiece) {
        number->split = true;
        splitSeen_ = true;
      }
      int ws = t.start;
      number->misread = MisreadWord(text, t.start, t.end, real_, &ws);
      number->glued = !number->misread.empty();
      if (number->glued) {
        // A later number of a word already reported: for "15,4001" the message goes with 15, while
        // 4001 keeps only the glued mark and its own column.
        if (misreadLine_ == static_cast<int>(line_) && misreadStart_ == ws) {
          number->misread.clear();
        } else {
          misreadLine_ = static_cast<int>(line_);
          misreadStart_ = ws;
          number->column = ws + 1;
        }
      }
      int we = t.start;
      while (ws > 0 && !Blank(text[ws - 1])) --ws;
      while (we < static_cast<int>(text.size()) && !Blank(text[we])) ++we;
      number->word = text.substr(ws, we - ws);
      return true;
    }
    // position_ is left after the last number, so further calls find nothing and return false
    // again.
    if (line_ + 1 >= lines_->size()) return false;
    ++line_;
    position_ = 0;
  }
  // Reached only when the cursor was started past the last line.
  return false;
}
