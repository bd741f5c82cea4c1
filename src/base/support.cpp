/*
 * Small helpers for guarded maths, text and files. safelog and safesqrt report a value that is too
 * small, call PauseOrSave and then return a substitute.
 */
#include "base/support.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/pauses.h"

namespace {
constexpr float kTiny = 1.0e-7f;
}  // namespace

float safelog(float x) {
  if (x > kTiny) return std::log(x);
  std::printf("Bad value sent to safelog(): %9.3f\r\n", static_cast<double>(x));
  PauseOrSave();
  return std::log(0.01f);
}

float safesqrt(float x) {
  if (x > kTiny) return std::sqrt(x);
  std::printf("Bad value sent to safesqrt(): %9.3f\r\n", static_cast<double>(x));
  PauseOrSave();
  // A NaN fails both comparisons, so it is reported and gives 0 as well.
  return x > 0.0f ? std::sqrt(x) : 0.0f;
}

int TextToInt(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  // Matters where long is wider than int: "3000000000" then gives INT_MAX.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

FILE* WriteText(FILE* stream, const char* text) {
  std::fputs(text, stream);
  return stream;
}

bool ReadLimitedLine(FILE* file, size_t limit, std::string* line) {
  line->clear();
  int c = std::fgetc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    // Characters past the limit are read but dropped, so the next call starts on the following
    // line.
    if (line->size() < limit) line->push_back(static_cast<char>(c));
    c = std::fgetc(file);
  }
  return true;
}

bool FileReadable(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}
