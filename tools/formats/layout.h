// The text layout of a VAM file, from which the data tool creates one.
//
//   # comment (from '#' at the start of a word to the end of the line)
//   title "Sample economy"             optional, at most 79 characters
//   years 2010 2035                    first and last year, required
//   packed "am.pm"                     a packed-matrix file name (number 0, 1, ...)
//   NAME ROWS COLUMNS LAGS TYPE [ROW-STUB [COLUMN-STUB]]
//
// Words are separated by blanks; a word in double quotes may hold blanks and
// doubled quotes. TYPE is one letter: 'v' a vector (one row or one column),
// 'p' a packed matrix (its LAGS give the number of its packed file), any other
// letter an ordinary matrix ('m' by habit). Names are unique, at most 19
// characters of letters, digits and '_', start with a letter and do not end in
// a digit (a trailing number selects an element: out3 is element 3 of out).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LayoutEntry {
  std::string name;
  int16_t rows = 0;
  int16_t cols = 0;
  int16_t lags = 0;
  char type = 'v';
  std::string rowStub;
  std::string colStub;
  int line = 0;
};

struct Layout {
  std::string title;
  int16_t firstYear = 0;
  int16_t lastYear = 0;
  std::vector<std::string> packedNames;
  std::vector<LayoutEntry> entries;
};

// Parses a layout. On malformed text sets *err to "FILE:LINE:COLUMN: message"
// and returns false.
bool ParseLayout(std::string_view text, std::string_view fileName, Layout* layout,
                 std::string* err);
bool ReadLayoutFile(const std::string& path, Layout* layout, std::string* err);

// Limits of the VAM directory's fields.
constexpr size_t kMaxTitle = 79;
constexpr size_t kMaxName = 19;
constexpr size_t kMaxStub = 29;
constexpr size_t kMaxPackedName = 31;
