// The words of one line of the data tool's text formats (layouts, fixes):
//
//   words := { blank | '#' rest-of-line | '"' { char | '""' } '"' | char { char } }
//
// Blanks and tabs separate words; '#' at the start of a word begins a
// comment; a quoted word may hold blanks and "" for a quote, and must be
// followed by a blank or the end of the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Word {
  std::string text;
  int column = 0;  // 1-based
  bool quoted = false;
};

// Splits `line`; on malformed text sets *errorColumn and *message.
bool SplitWords(std::string_view line, std::vector<Word>* words, int* errorColumn,
                std::string* message);

// Splits a comma-separated list, leaving out empty items.
std::vector<std::string> SplitSeriesList(const std::string& list);
