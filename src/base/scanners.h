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

inline constexpr int kScanLineSize = 240;

int NextInteger(int16_t& dest, FILE* file, char* line, int16_t& position);
int NextFloat(float& dest, FILE* file, char* line, int16_t& position);
