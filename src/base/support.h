// Guarded logarithm and square root, and a few small helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Natural logarithm of values above 1.0e-7. Smaller values print
// "Bad value sent to safelog(): ...", pause with PauseOrSave and give log(0.01).
float safelog(float x);

// Square root of values above 1.0e-7. Smaller values print
// "Bad value sent to safesqrt(): ...", pause with PauseOrSave and give the root
// of the value itself; a negative value gives 0 rather than a NaN that would
// spread through the model.
float safesqrt(float x);

// The larger of two 16-bit integers.
inline int16_t MaxShort(int16_t a, int16_t b) {
  return a > b ? a : b;
}

// Text to integer: leading blanks, an optional sign, the digits that follow;
// anything else ends the number, no digits give 0. Saturates at the int limits.
int TextToInt(const char* text);

// Trace hook for the solvers: called with a place and a number, does nothing.
inline void TraceHook(const char* /*place*/, int /*number*/) {}

// Reads the next line of `file` into *line: at most `limit` characters of it,
// without its line end; the rest of a longer line is skipped. False at the end
// of the file, when there is no line left.
bool ReadLimitedLine(FILE* file, size_t limit, std::string* line);

// Writes `text` to `stream` and returns the stream, so that writes chain:
// WriteText(WriteText(f, "a"), "b").
FILE* WriteText(FILE* stream, const char* text);

// Whether `path` can be opened for reading.
bool FileReadable(const std::string& path);
