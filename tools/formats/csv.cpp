/*
 * Parses CSV either from a whole text or from a file read in chunks, and formats fields and
 * numbers for output. Both ways share ParseRecord, which takes one record at a time and can answer
 * that it needs more text. CsvFileReader holds the unread part of the file in a buffer: Next asks
 * for a record, and Fill drops what is consumed and appends more when the record is cut off. Open
 * has to succeed before Next is called. Line numbers and columns continue across chunks, so errors
 * have the same positions either way.
 */
#include "formats/csv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "formats/file_util.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Recognises a blank line. A quoted empty field is not blank, so a line with just "" survives.
bool IsEmptyRecord(const CsvRecord& r) {
  return r.fields.size() == 1 && !r.fields[0].quoted && r.fields[0].text.empty();
}

// The parse of one record from text[*pos]; *line and *lineStart follow the
// text's lines. With `atEnd` false the text may continue: a record that runs
// to the end of the text is not taken (kNeedMore) and the positions are left
// as they were.
enum class Parsed { kRecord, kNeedMore, kError };

Parsed ParseRecord(std::string_view text, bool atEnd, std::string_view fileName, size_t* pos,
                   int* lineOut, size_t* lineStartOut, CsvRecord* record, std::string* err) {
  // Works on copies of the positions and writes them back only with a complete record, so that a
  // cut-off record can be parsed again from its start.
  size_t i = *pos;
  int line = *lineOut;
  size_t lineStart = *lineStartOut;
  bool more = false;  // the record runs past the text
  auto column = [&](size_t p) { return static_cast<int>(p - lineStart) + 1; };
  auto fail = [&](int l, int c, std::string_view message) {
    *err = Located(fileName, l, c, message);
    return Parsed::kError;
  };
  // Whether the record ends at p; past the text, or at a CR as its last
  // byte, that is known only at its end.
  auto endOfRecord = [&](size_t p) {
    // A CR as the last byte could be the first half of CR LF. While more text may come, this sets
    // the flag and the caller must test it before trusting the answer; at the real end such a CR
    // does not end the record.
    if (p >= text.size() || (text[p] == '\r' && p + 1 >= text.size())) {
      if (!atEnd) more = true;
      return p >= text.size();
    }
    // Reading p + 1 is within the text, because a CR in the last position was dealt with above.
    return text[p] == '\n' || (text[p] == '\r' && text[p + 1] == '\n');
  };
  // The caller may pass the same record again after a cut-off attempt, whose fields would
  // otherwise appear twice.
  record->fields.clear();
  record->line = line;
  for (;;) {
    CsvField field;
    field.line = line;
    field.column = column(i);
    if (i < text.size() && text[i] == '"') {
      field.quoted = true;
      size_t j = i + 1;
      for (;;) {
        if (j >= text.size()) {
          if (!atEnd) return Parsed::kNeedMore;
          return fail(field.line, field.column, "unterminated quoted field");
        }
        char c = text[j];
        if (c == '"') {
          // A quote as the last byte may close the field or be the first of a doubled pair; the
          // next byte decides.
          if (j + 1 >= text.size() && !atEnd) return Parsed::kNeedMore;
          if (j + 1 < text.size() && text[j + 1] == '"') {
            field.text += '"';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        if (c == '\n') {
          field.text += '\n';
          ++j;
          // Keeps later error positions right, while the line stored in the field stays that of
          // its opening quote.
          ++line;
          lineStart = j;
          continue;
        }
        if (c == '\r' && j + 1 >= text.size() && !atEnd) return Parsed::kNeedMore;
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
      bool end = endOfRecord(i);
      // Has to come before the test below. With a chunk ending in "a" and CR, the CR would
      // otherwise be reported as a wrong character after the quote, though its LF is in the next
      // chunk.
      if (more) return Parsed::kNeedMore;
      if (!end && text[i] != ',')
        return fail(line, column(i), "expected ',' or the end of the line after a closing quote");
    } else {
      size_t j = i;
      for (;;) {
        bool end = endOfRecord(j);
        // Text that ends in the middle of a field is not a finished field: a chunk ending in 12
        // may go on with 3, and the value is 123.
        if (more) return Parsed::kNeedMore;
        if (end || text[j] == ',') break;
        if (text[j] == '"') return fail(line, column(j), "quote inside an unquoted field");
        if (text[j] == '\r') return fail(line, column(j), "carriage return inside a field");
        ++j;
      }
      field.text.assign(text.substr(i, j - i));
      i = j;
    }
    record->fields.push_back(std::move(field));
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    break;
  }
  // A CR still standing here is known to be followed by LF, so the pair is skipped as one line
  // end. At the end of the text neither step applies.
  if (i < text.size() && text[i] == '\r') ++i;
  if (i < text.size() && text[i] == '\n') ++i;
  *pos = i;
  *lineOut = line + 1;
  *lineStartOut = i;
  return Parsed::kRecord;
}

}  // namespace

bool ParseCsv(std::string_view text, std::string_view fileName, std::vector<CsvRecord>* records,
              std::string* err) {
  records->clear();
  size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte order mark
  int line = 1;
  size_t lineStart = 0;
  while (i < text.size()) {
    CsvRecord record;
    // With atEnd true the parser cannot ask for more, so anything but a record is an error with
    // *err set. The records read before it remain in the list.
    if (ParseRecord(text, true, fileName, &i, &line, &lineStart, &record, err) != Parsed::kRecord)
      return false;
    if (!IsEmptyRecord(record)) records->push_back(std::move(record));
  }
  return true;
}

CsvFileReader::~CsvFileReader() {
  if (file_ != nullptr) std::fclose(file_);
}

// Can be called again for another file: the previous one is closed and the buffer and positions
// start afresh. After a failed open the handle is null, so the destructor has nothing to close.
bool CsvFileReader::Open(const std::string& path, std::string* err) {
  if (file_ != nullptr) std::fclose(file_);
  path_ = path;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    *err = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  buffer_.clear();
  pos_ = 0;
  line_ = 1;
  lineStart_ = 0;
  atEnd_ = false;
  // Three bytes are needed to recognise the mark; a shorter file leaves the loop through atEnd_.
  while (buffer_.size() < 3 && !atEnd_)
    if (!Fill(err)) return false;
  // A byte order mark is skipped; it counts in the first line's columns.
  if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
  return true;
}

bool CsvFileReader::Fill(std::string* err) {
  // The text before the record being read is done with.
  // The line's start may lie in the text dropped: the subtraction wraps, and
  // the column, an unsigned difference too, comes out right.
  buffer_.erase(0, pos_);
  // After a byte order mark pos_ is 3 and lineStart_ is 0, so this wraps to minus 3; the field now
  // at index 0 gets column 0 + 3 + 1 = 4, as before the shift.
  lineStart_ -= pos_;
  pos_ = 0;
  // At least as much again as is held, so that a record longer than a chunk
  // is parsed anew only a few times.
  const size_t held = buffer_.size();
  const size_t want = std::max(chunk_, held);
  buffer_.resize(held + want);
  size_t got = std::fread(buffer_.data() + held, 1, want, file_);
  // Cuts the buffer back to the bytes really read, so the padding added by the resize is not
  // parsed as text.
  buffer_.resize(held + got);
  // fread falls short only at the end of the file or on an error, and ferror tells which. A file
  // that exactly fills the request is not seen as ended until the next call reads nothing.
  if (got < want) {
    if (std::ferror(file_) != 0) {
      *err = "cannot read " + path_;
      return false;
    }
    atEnd_ = true;
  }
  return true;
}

// Returns the next record that is not blank, kEnd after the last one, or kError with *err set. A
// parse error leaves the positions alone, so calling again meets the same error.
CsvFileReader::Result CsvFileReader::Next(CsvRecord* record, std::string* err) {
  for (;;) {
    if (pos_ >= buffer_.size()) {
      if (atEnd_) return kEnd;
      if (!Fill(err)) return kError;
      continue;
    }
    // The view of the buffer is made anew on each pass, since Fill moves and may reallocate the
    // text.
    switch (ParseRecord(buffer_, atEnd_, path_, &pos_, &line_, &lineStart_, record, err)) {
      case Parsed::kError:
        return kError;
      case Parsed::kNeedMore:
        // The same record is then parsed again from the front of the buffer. This ends, because
        // once atEnd_ is set the parser gives a record or an error.
        if (!Fill(err)) return kError;
        continue;
      case Parsed::kRecord:
        // Goes on with the loop, so blank lines are passed over but still counted.
        if (IsEmptyRecord(*record)) continue;
        return kRecord;
    }
  }
}

// Holds the entire file in memory, unlike CsvFileReader, and names the path in parse errors.
bool ReadCsvFile(const std::string& path, std::vector<CsvRecord>* records, std::string* err) {
  std::string text;
  if (!ReadWholeFile(path, &text, err)) return false;
  return ParseCsv(text, path, records, err);
}

// Fields past the header decide the hint: if they are all empty a trailing comma is likely,
// otherwise a decimal comma that split a number in two.
std::string ExtraFieldsProblem(const std::vector<CsvField>& fields, size_t columns) {
  bool empty = true;
  for (size_t k = columns; k < fields.size(); ++k) empty = empty && fields[k].text.empty();
  return empty ? "more fields than the header has columns (a comma at the end of the line?)"
               : "more fields than the header has columns (numbers take a decimal point, not a "
                 "comma)";
}

// Doubles inner quotes, so a"b is written as "a""b"; a field without special characters is
// returned as it is.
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

// A single empty field yields a bare line end, which the parser reads back as a blank line and
// skips.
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

// Accepts blanks around the number and one leading plus, which from_chars itself would refuse.
// *value is left alone on failure, so a caller's default survives.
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

// Meant for choosing a message after ParseFloat has refused a field: 1e50 is a number outside the
// range, abc is not a number.
bool IsOutOfFloatRange(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  return res.ec == std::errc::result_out_of_range && res.ptr == text.data() + text.size();
}

// Takes lo and hi themselves as valid and leaves *value alone on failure. Leftover text refuses
// the field, so 12x does not pass as 12.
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
