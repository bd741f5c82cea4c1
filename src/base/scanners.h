// Tolerant number scanners for the free-format text readers.
//
// Both scanners work on a line buffer of kScanLineSize characters that holds
// the current line and a position in it. From the position they skip anything
// that cannot start a number; at the end of the line they read the next line
// of `file` (at most kScanLineSize - 1 characters) and go on. They return 1
// when a number was read (the position then stands just after it) and -1 when
// the input is exhausted; the destination is then left unchanged. With a null
// `file` only the text in the buffer is scanned.
//
// Numbers: digits with an optional sign, one decimal point (reals only) and an
// exponent 'e' with a sign ("1e+5"). An exponent at the start of a word stands
// for a power of ten ("e+3" is 1e+3). An exponent without a sign is taken as
// positive with a warning; a second point or a second 'e' is warned about and
// the scan starts afresh after it. Warnings go to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr int kScanLineSize = 240;

int NextInteger(int16_t& dest, FILE* file, char* line, int16_t& position);
int NextFloat(float& dest, FILE* file, char* line, int16_t& position);

enum class ScanWarning {
  kNone,
  kUnsignedExponent,  // "1e5": read as 1e+5, with a warning
  kSkipped,           // a second point or 'e': warned about, and the scan began afresh
};

// One scan as the input check sees it: the number a scanner reads, the
// characters it read it from (start..end-1 of the line) and what it warned of.
struct ScanTrace {
  double value = 0;
  std::string text;  // as converted
  int start = 0;
  int end = 0;
  ScanWarning warning = ScanWarning::kNone;
};

// Scans `line` (without its line end) from `position` as NextFloat (`real`)
// or NextInteger does, printing nothing. Returns 1, or -1 when the line holds
// no further number.
int TraceNumber(bool real, const std::string& line, int position, ScanTrace* trace);
