// CSV text as RFC 4180 describes it: records of comma-separated fields, ended
// by CRLF (a bare LF is accepted too); a field in double quotes may hold
// commas, line breaks and doubled quotes (""). The first record is the header.
// Empty lines are skipped. Positions are 1-based; a column counts bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct CsvField {
  std::string text;
  int line = 0;
  int column = 0;
  bool quoted = false;
};

struct CsvRecord {
  std::vector<CsvField> fields;
  int line = 0;
};

// Parses CSV text. On malformed text sets *err to "FILE:LINE:COLUMN: message"
// and returns false.
bool ParseCsv(std::string_view text, std::string_view fileName, std::vector<CsvRecord>* records,
              std::string* err);
bool ReadCsvFile(const std::string& path, std::vector<CsvRecord>* records, std::string* err);

// Reads a CSV file one record at a time, as ParseCsv reads its text, holding
// only the text of the record being read: a large file is not held whole.
class CsvFileReader {
 public:
  // `chunk`: the bytes read at a time (small ones for tests).
  explicit CsvFileReader(size_t chunk = 1 << 16) : chunk_(chunk) {}
  CsvFileReader(const CsvFileReader&) = delete;
  CsvFileReader& operator=(const CsvFileReader&) = delete;
  ~CsvFileReader();

  bool Open(const std::string& path, std::string* err);
  enum Result { kRecord, kEnd, kError };
  // The next record that is not empty; kError with *err as ParseCsv sets it.
  Result Next(CsvRecord* record, std::string* err);

 private:
  bool Fill(std::string* err);
  size_t chunk_;
  FILE* file_ = nullptr;
  std::string path_;
  std::string buffer_;
  size_t pos_ = 0;  // where the next record starts in buffer_
  int line_ = 1;
  size_t lineStart_ = 0;
  bool atEnd_ = false;
};

// The field as it must appear in CSV text: in quotes when it holds a comma, a
// quote, a line break or leading or trailing blanks.
std::string CsvQuote(std::string_view field);

// What is wrong with a line whose fields run past the header's `columns`:
// empty extra fields are a comma at the end of the line, others most likely a
// decimal comma.
std::string ExtraFieldsProblem(const std::vector<CsvField>& fields, size_t columns);

// Joins fields into one record ended by CRLF.
std::string CsvLine(const std::vector<std::string>& fields);

// The shortest decimal text that reads back as the same 32-bit value.
std::string FormatFloat(float value);

// Reads a 32-bit value from a whole field (blanks around it allowed, a leading
// '+' allowed; infinities and NaNs refused). Returns false when the field is
// not a number.
bool ParseFloat(std::string_view text, float* value);
// Whether the field is a number whose magnitude a 32-bit value cannot hold
// (above 3.4e38, or not 0 and below 1.4e-45).
bool IsOutOfFloatRange(std::string_view text);
inline constexpr const char* kOutOfFloatRange = "the number is outside the range of 32-bit values";
// Reads a decimal integer in [lo, hi] from a whole field.
bool ParseInteger(std::string_view text, long lo, long hi, long* value);
