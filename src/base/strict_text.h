// Reading of the text inputs for the input check: a file as numbered lines, a
// line as words with their columns, numbers that must be whole words, and the
// numbers of a free-format text as the run's tolerant scanners (scanners.h)
// read them, with the words they would misread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/scanners.h"

struct TextWord {
  std::string text;
  int line = 0;    // from 1
  int column = 0;  // from 1
};

// The lines of `path` without their line ends ("\n" or "\r\n"). False when the
// file cannot be opened.
bool ReadTextLines(const std::string& path, std::vector<std::string>* lines);

// The words of `line` (separated by blanks and tabs), numbered `lineNumber`.
std::vector<TextWord> SplitWords(const std::string& line, int lineNumber);

// A whole word that is a decimal integer with an optional sign.
bool StrictInteger(std::string_view word, long* value);
// A whole word that is a finite decimal number ("12", "-0.5", "1e-3").
bool StrictReal(std::string_view word, double* value);
// Whether the word starts as a number does (a digit, or a sign or point and a
// digit): a word the tolerant scanners would read a number from.
bool LooksNumeric(std::string_view word);

// Reads words across lines from line index `line` on: the free-format lists of
// the equation and coefficient files may run on over further lines.
class WordCursor {
 public:
  WordCursor(const std::vector<std::string>& lines, size_t line);
  // The next word, false at the end of the file.
  bool Next(TextWord* word);
  // Index of the line the last word came from.
  size_t line() const { return line_; }
  // The words left on that line.
  std::vector<TextWord> Rest() const;

 private:
  void Load();
  const std::vector<std::string>* lines_;
  size_t line_;
  std::vector<TextWord> words_;
  size_t index_ = 0;
};

// A number as the tolerant scanners read it from a text, for the input check.
struct ScannedNumber {
  double value = 0;
  int line = 0;      // from 1
  int column = 0;    // from 1, where the scanner's number starts
  std::string word;  // the blank-separated word it was read from
  ScanWarning warning = ScanWarning::kNone;
  // Not empty when the word holds letters, points or commas glued to the
  // number, so that the scanner reads something else than is written: what it
  // reads ("\"15,4001\" is read as 15 and 4001"). Set on the word's first
  // number only.
  std::string misread;
  bool glued = false;  // the word is one the scanner misreads (reported or not)
  // The number runs across the end of a piece of a line longer than the
  // readers' 239 characters, so they read it as two. Set on the first only.
  bool split = false;
};

// Reads numbers across lines from line index `line`, column index `column`
// on, as NextInteger (`real` false) or NextFloat do: words without a number
// are skipped, as the scanners skip them.
class NumberCursor {
 public:
  NumberCursor(const std::vector<std::string>& lines, size_t line, size_t column, bool real);
  // The next number, false at the end of the file.
  bool Next(ScannedNumber* number);
  // Index of the line the last number came from, and the position after it.
  size_t line() const { return line_; }
  size_t position() const { return position_; }

 private:
  const std::vector<std::string>* lines_;
  size_t line_;
  size_t position_;
  bool real_;
  int misreadLine_ = -1;  // the word last reported, so that it is reported once
  int misreadStart_ = -1;
  bool splitSeen_ = false;
};

// What the scanner reads from the word around line[start..end) when that is
// not what the word says, else "".
std::string MisreadWord(const std::string& line, int start, int end, bool real, int* wordStart);
