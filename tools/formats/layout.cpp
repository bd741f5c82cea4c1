/*
 * Parses a layout line by line into a Layout, then checks what can be judged only once the last
 * line is known. Statement tells the title, years and packed lines from entries, and Entry checks
 * one entry and adds it. The parser object carries the current line number, the names in use and
 * the running totals from one line to the next, so it serves for a single text. A failing step
 * writes the located error and returns false, which ends the parse.
 */
#include "formats/layout.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <set>

#include "formats/csv.h"
#include "formats/file_util.h"
#include "formats/words.h"

namespace {

class LayoutParser {
 public:
  LayoutParser(std::string_view fileName, Layout* layout, std::string* err)
      : fileName_(fileName), layout_(layout), err_(err) {}

  bool Parse(std::string_view text) {
    *layout_ = Layout();
    const bool read = ForEachTextLine(text, [&](int lineNumber, std::string_view line) {
      line_ = lineNumber;
      std::vector<Word> words;
      // An unreadable line stops the reading, a blank one is passed over, and Statement can thus
      // count on at least one word.
      return SplitWords(line, &words) && (words.empty() || Statement(words));
    });
    if (!read) return false;
    if (!sawYears_) return Fail(1, 1, "the layout has no \"years FIRST LAST\" line");
    if (layout_->entries.empty()) return Fail(1, 1, "the layout has no entries");
    // A value takes 4 bytes, so INT32_MAX / 4 = 536870911 values are the limit. A 1000 by 1000
    // matrix over 500 years has 500000000 and fits; over 600 years it is refused.
    int64_t years = layout_->lastYear - layout_->firstYear + 1;
    if (valuesPerYear_ > INT32_MAX / 4 || valuesPerYear_ * years > INT32_MAX / 4)
      return Fail(layout_->entries.back().line, 1, "the file would be larger than 2 GB");
    std::map<int, std::string> fileUsers;  // packed file number -> entry
    for (const LayoutEntry& e : layout_->entries) {
      if (e.type != 'p') continue;
      // For a packed matrix `lags` is the number of its packed file, counted from 0: two packed
      // lines allow 0 and 1. This waits until the end because packed lines may come after the
      // entries that use them.
      if (e.lags >= static_cast<int>(layout_->packedNames.size()))
        return Fail(e.line, 1,
                    "packed matrix " + e.name + " names packed file " + std::to_string(e.lags) +
                        " but the layout has " + std::to_string(layout_->packedNames.size()) +
                        (layout_->packedNames.size() == 1 ? " packed line" : " packed lines"));
      // emplace leaves an existing item alone and returns it, so `it` names the matrix that took
      // the file first.
      auto [it, fresh] = fileUsers.emplace(e.lags, e.name);
      if (!fresh)
        return Fail(e.line, 1,
                    "packed matrices " + it->second + " and " + e.name + " name the same file");
    }
    return true;
  }

 private:
  bool Fail(int line, int column, std::string_view message) {
    *err_ = Located(fileName_, line, column, message);
    return false;
  }
  // Uses line_, so it suits errors in the line being read; the checks after the loop pass a line
  // of their own.
  bool Fail(const Word& w, std::string_view message) { return Fail(line_, w.column, message); }

  bool SplitWords(std::string_view line, std::vector<Word>* words) {
    int column = 0;
    std::string message;
    // The leading :: is needed: without it the name would mean this method.
    if (::SplitWords(line, words, &column, &message)) return true;
    return Fail(line_, column, message);
  }

  bool Statement(const std::vector<Word>& w) {
    const Word& head = w[0];
    // In quotes, the three keywords lose their meaning, and the line is read as an entry with that
    // name.
    if (!head.quoted && head.text == "title") {
      if (w.size() != 2) return Fail(head, "expected: title \"TEXT\"");
      if (w[1].text.size() > kMaxTitle) return Fail(w[1], "the title is longer than 79 characters");
      layout_->title = w[1].text;
      return true;
    }
    if (!head.quoted && head.text == "years") {
      if (w.size() != 3) return Fail(head, "expected: years FIRST LAST");
      if (sawYears_) return Fail(head, "a second years line");
      long first, last;
      // Kivo reads a year below 1900 as one of the 1900s or 2000s.
      if (!ParseInteger(w[1].text, 1900, 9999, &first))
        return Fail(w[1], "the first year must be a year from 1900 to 9999");
      if (!ParseInteger(w[2].text, 1900, 9999, &last))
        return Fail(w[2], "the last year must be a year from 1900 to 9999");
      if (last < first) return Fail(w[2], "the last year is before the first year");
      layout_->firstYear = static_cast<int16_t>(first);
      layout_->lastYear = static_cast<int16_t>(last);
      sawYears_ = true;
      return true;
    }
    if (!head.quoted && head.text == "packed") {
      if (w.size() != 2) return Fail(head, "expected: packed \"FILE\"");
      if (w[1].text.empty() || w[1].text.size() > kMaxPackedName)
        return Fail(w[1], "a packed file name has 1 to 31 characters");
      layout_->packedNames.push_back(w[1].text);
      return true;
    }
    return Entry(w);
  }

  bool Entry(const std::vector<Word>& w) {
    if (w.size() < 5 || w.size() > 7)
      return Fail(w[0], "expected: NAME ROWS COLUMNS LAGS TYPE [ROW-STUB [COLUMN-STUB]]");
    LayoutEntry e;
    e.line = line_;
    e.name = w[0].text;
    // Runs before the name is recorded, and has already set the error when it returns false.
    if (!ValidName(w[0])) return false;
    if (!names_.insert(e.name).second) return Fail(w[0], "the name " + e.name + " is used twice");
    long rows, cols, lags;
    if (!ParseInteger(w[1].text, 1, 32767, &rows))
      return Fail(w[1], "rows must be a number from 1 to 32767");
    if (!ParseInteger(w[2].text, 1, 32767, &cols))
      return Fail(w[2], "columns must be a number from 1 to 32767");
    if (!ParseInteger(w[3].text, 0, 32767, &lags))
      return Fail(w[3], "lags must be a number from 0 to 32767");
    if (w[4].text.size() != 1 || !std::isalpha(static_cast<unsigned char>(w[4].text[0])))
      return Fail(w[4], "the type is one letter: v (vector), m (matrix) or p (packed matrix)");
    // The limits of 32767 above make these casts fit. The long values stay in use below, where
    // rows * cols can reach 1073676289, too much for an int16_t.
    e.rows = static_cast<int16_t>(rows);
    e.cols = static_cast<int16_t>(cols);
    e.lags = static_cast<int16_t>(lags);
    e.type = w[4].text[0];
    // One side of 1 is enough: 1 by 20 and 20 by 1 are both vectors, 2 by 20 is not.
    if (e.type == 'v' && rows != 1 && cols != 1)
      return Fail(w[4], "a vector has one row or one column");
    if (w.size() > 5) e.rowStub = w[5].text;
    if (w.size() > 6) e.colStub = w[6].text;
    for (size_t k = 5; k < w.size(); ++k)
      if (w[k].text.size() > kMaxStub) return Fail(w[k], "a stub is longer than 29 characters");
    // Packed matrices are left out of the total that Parse holds against the 2 GB limit.
    if (e.type != 'p') valuesPerYear_ += rows * cols;
    if (layout_->entries.size() >= 32767) return Fail(w[0], "more than 32767 entries");
    // Each name counts one more than its length, so "pce" adds 4 to the total.
    nameBytes_ += e.name.size() + 1;
    if (nameBytes_ > 65535) return Fail(w[0], "the names take more than 65535 characters");
    layout_->entries.push_back(std::move(e));
    return true;
  }

  bool ValidName(const Word& w) {
    const std::string& n = w.text;
    if (n.empty() || n.size() > kMaxName) return Fail(w, "a name has 1 to 19 characters");
    if (!std::isalpha(static_cast<unsigned char>(n[0])))
      return Fail(w, "a name starts with a letter");
    // Goes character by character so that the error can point at the one that is wrong, not at the
    // start of the name.
    for (size_t k = 0; k < n.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(n[k]);
      if (!std::isalnum(c) && c != '_')
        return Fail(line_, w.column + static_cast<int>(k),
                    "a name holds only letters, digits and '_'");
    }
    if (std::isdigit(static_cast<unsigned char>(n.back())))
      return Fail(w, "a name may not end in a digit (out3 reads as element 3 of out)");
    return true;
  }

  std::string_view fileName_;
  Layout* layout_;
  std::string* err_;
  int line_ = 0;
  bool sawYears_ = false;
  std::set<std::string> names_;
  int64_t valuesPerYear_ = 0;
  size_t nameBytes_ = 0;
};

}  // namespace

bool ParseLayout(std::string_view text, std::string_view fileName, Layout* layout,
                 std::string* err) {
  return LayoutParser(fileName, layout, err).Parse(text);
}

bool ReadLayoutFile(const std::string& path, Layout* layout, std::string* err) {
  std::string text;
  // A file that cannot be read gives an error without line and column; errors in its text carry
  // `path` as the file name.
  if (!ReadWholeFile(path, &text, err)) return false;
  return ParseLayout(text, path, layout, err);
}
