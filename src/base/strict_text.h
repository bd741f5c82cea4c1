// Strict reading of the text inputs, for the input check: a file as numbered
// lines, a line as words with their columns, and numbers that must be whole
// words. The run's own readers stay tolerant (scanners.h); these say where a
// word is that the tolerant readers would misread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The number words of a free-format numbers file (a solution order, a
// consumption spread): lines without a numeric word are titles and skipped;
// in the other lines every word must be a number.
struct NumberWords {
  std::vector<TextWord> numbers;
  std::vector<TextWord> bad;  // words of number lines that are not numbers
};
NumberWords CollectNumberWords(const std::vector<std::string>& lines, bool integers);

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
