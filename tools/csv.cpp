/*
 * Reads CSV text into records and converts single fields to and from numbers. ParseCsv walks the
 * text once, tracking the line and the start of that line, so that errors and fields carry a
 * position; ReadCsvFile loads a file and passes it on. The number parsers work on field text
 * afterwards and report failure by their return value, leaving the message to the caller. CsvLine
 * and CsvQuote go the other way and write fields that ParseCsv can read back.
 */
#include "csv.h"

#include <charconv>
#include <cmath>

#include "file_util.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A blank line parses as one empty unquoted field. A line holding just "" is quoted and therefore
// counts as a record.
bool IsEmptyRecord(const CsvRecord& r) {
  return r.fields.size() == 1 && !r.fields[0].quoted && r.fields[0].text.empty();
}

}  // namespace

// On failure, records keeps what was read before the error.
bool ParseCsv(std::string_view text, std::string_view fileName, std::vector<CsvRecord>* records,
              std::string* err) {
  records->clear();
  size_t i = 0;
  // The line start stays at 0, so after a mark the first field is at column 4.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte order mark
  int line = 1;
  size_t lineStart = 0;
  // Columns count bytes from 1, so a character of several bytes advances the column by more than
  // one.
  auto column = [&](size_t pos) { return static_cast<int>(pos - lineStart) + 1; };
  auto fail = [&](int l, int c, std::string_view message) {
    *err = Located(fileName, l, c, message);
    return false;
  };
  // A CR ends a record only together with a following LF; a lone CR is left for the field loops to
  // judge.
  auto endOfRecord = [&](size_t pos) {
    return pos >= text.size() || text[pos] == '\n' ||
           (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
  };
  auto skipLineEnd = [&](size_t pos) {
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++line;
    lineStart = pos;
    return pos;
  };

  while (i < text.size()) {
    CsvRecord record;
    record.line = line;
    // Each pass reads one field. After a comma another pass always follows, so "a," gives two
    // fields, the second one empty.
    for (;;) {
      CsvField field;
      field.line = line;
      field.column = column(i);
      if (i < text.size() && text[i] == '"') {
        field.quoted = true;
        size_t j = i + 1;
        for (;;) {
          if (j >= text.size()) return fail(field.line, field.column, "unterminated quoted field");
          char c = text[j];
          if (c == '"') {
            // A doubled quote stands for one quote character: "a""b" in quotes yields a"b.
            if (j + 1 < text.size() && text[j + 1] == '"') {
              field.text += '"';
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          // A line break inside quotes belongs to the field, but the line count moves on so that
          // later positions stay right. The record keeps the line on which it began.
          if (c == '\n') {
            field.text += '\n';
            ++j;
            ++line;
            lineStart = j;
            continue;
          }
          if (c == '\r' && j + 1 < text.size() && text[j + 1] == '\n') {
            field.text += "\r\n";
            j += 2;
            ++line;
            lineStart = j;
            continue;
          }
          field.text += c;
          ++j;
        }
        i = j;
        // For "a"b the error points at column 4, the first character after the closing quote.
        if (!endOfRecord(i) && text[i] != ',')
          return fail(line, column(i), "expected ',' or the end of the line after a closing quote");
      } else {
        size_t j = i;
        while (!endOfRecord(j) && text[j] != ',') {
          if (text[j] == '"') return fail(line, column(j), "quote inside an unquoted field");
          if (text[j] == '\r') return fail(line, column(j), "carriage return inside a field");
          ++j;
        }
        field.text.assign(text.substr(i, j - i));
        i = j;
      }
      record.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    i = skipLineEnd(i);
    // Blank lines are dropped here, after being counted, so the line numbers of later records
    // still match the file.
    if (!IsEmptyRecord(record)) records->push_back(std::move(record));
  }
  return true;
}

bool ReadCsvFile(const std::string& path, std::vector<CsvRecord>* records, std::string* err) {
  std::string text;
  if (!ReadWholeFile(path, &text, err)) return false;
  return ParseCsv(text, path, records, err);
}

// Tells a stray comma from a decimal comma. With two columns, "2025,1," has an empty third field,
// while "2025,1,5" has a 5 there and suggests that 1,5 was meant as one number.
std::string ExtraFieldsProblem(const std::vector<CsvField>& fields, size_t columns) {
  bool empty = true;
  for (size_t k = columns; k < fields.size(); ++k) empty = empty && fields[k].text.empty();
  return empty ? "more fields than the header has columns (a comma at the end of the line?)"
               : "more fields than the header has columns (numbers take a decimal point, not a "
                 "comma)";
}

// Spaces at either end force quotes, as do commas, quotes and line breaks; quotes inside are
// doubled.
std::string CsvQuote(std::string_view field) {
  bool needs = field.find_first_of(",\"\r\n") != std::string_view::npos ||
               (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!needs) return std::string(field);
  std::string s = "\"";
  for (char c : field) {
    if (c == '"') s += '"';
    s += c;
  }
  s += '"';
  return s;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k) s += ',';
    s += CsvQuote(fields[k]);
  }
  s += "\r\n";
  return s;
}

std::string FormatFloat(float value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// from_chars takes no leading plus, so one is removed first; "++1" and "+-1" are then refused. The
// whole text must be used, "inf" and "nan" are refused, and *value changes only on success.
bool ParseFloat(std::string_view text, float* value) {
  text = TrimBlanks(text);
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return false;
  float v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v))
    return false;
  *value = v;
  return true;
}

// Separates a well-formed number that a float cannot hold, such as 1e50, from text that is no
// number; 1e50x gives false because the parse stops before the end.
bool IsOutOfFloatRange(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  return res.ec == std::errc::result_out_of_range && res.ptr == text.data() + text.size();
}

// Both bounds are inclusive. "2.5" fails because the parse stops at the point, and a number too
// large for long fails through the error code.
bool ParseInteger(std::string_view text, long lo, long hi, long* value) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  long v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || v < lo || v > hi)
    return false;
  *value = v;
  return true;
}
