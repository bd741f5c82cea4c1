#include "store/vesk_date.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Keeps period arithmetic on years read from text inside int range.
int ClampToInt(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// The leading decimal integer of `text` after optional white space and sign;
// 0 when there is none. Saturates instead of overflowing.
int32_t IntegerValue(const char* text) {
  const char* p = text;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
    if (v < INT64_MAX / 100) v = v * 10 + (*p - '0');
  }
  return ClampToInt(negative ? -v : v);
}

// Copies at most `width` characters of [begin, end) into `out` (width + 1).
size_t CopyPart(const char* begin, size_t length, char* out, size_t width) {
  size_t n = length < width ? length : width;
  memcpy(out, begin, n);
  out[n] = '\0';
  return n;
}

}  // namespace

int32_t NormaliseYear(int32_t year) {
  if (year < 25) return year + 2000;
  if (year < 1900) return year + 1900;
  return year;
}

VeskDate::VeskDate() = default;

VeskDate::VeskDate(int32_t y, int32_t p, int32_t f) {
  if (y >= 200 && y <= 1899) {
    printf("Year doesn't look right: %d.\n", y);
    return;
  }
  if (f != 1 && f != 4 && f != 12) {
    if (y == 0 && p == 0 && f == 0) return;
    printf("Frequency must be 1, 4, or 12.\n");
    return;
  }
  if (p < 1 || p > f) {
    printf("Period must be >= 1, <= freq.\n");
    return;
  }
  year = NormaliseYear(y);
  period = p;
  frequency = f;
}

VeskDate::VeskDate(const char* source) {
  // A date text has at most 19 characters, each part at most 11.
  char work[20];
  CopyPart(source, strlen(source), work, sizeof work - 1);
  const char* point = strchr(work, '.');
  if (point == nullptr) {
    frequency = 1;
    year = NormaliseYear(IntegerValue(work));
    period = 1;
    return;
  }
  char before[12], after[12];
  CopyPart(work, static_cast<size_t>(point - work), before, 11);
  size_t afterLength = CopyPart(point + 1, strlen(point + 1), after, 11);
  year = NormaliseYear(IntegerValue(before));
  period = IntegerValue(after);
  if (period == 0) {
    frequency = 1;
    period = 1;
  } else if (afterLength == 1) {
    frequency = 4;
  } else if (afterLength == 3) {
    frequency = 12;
  } else {
    printf("Error in Date: %s.  Invalid period.\n", source);
  }
}

VeskDate& VeskDate::operator=(const VeskDate& other) {
  if (this == &other) return *this;
  year = other.year;
  period = other.period;
  frequency = other.frequency;
  memcpy(text, other.text, sizeof text);
  return *this;
}

bool VeskDate::operator==(const VeskDate& other) const {
  return frequency == other.frequency && year == other.year && period == other.period;
}

int VeskDate::operator>(const VeskDate& other) const {
  if (year > other.year) return 1;
  if (year < other.year) return 0;
  if (frequency == other.frequency) return period > other.period ? 1 : 0;
  printf("Two dates of different frequencies cannot be compared.\n");
  return -1;
}

int VeskDate::operator-(const VeskDate& other) const {
  if (frequency != other.frequency) return -1;
  return ClampToInt((int64_t{year} - other.year) * frequency + (int64_t{period} - other.period));
}

int periodsSince(const VeskDate& a, const VeskDate& b) {
  // The copy refuses what construction from numbers refuses (a quarter 7 read
  // from text, say); a refused copy is the null date, which any later date
  // follows. The frequencies and the count are those of `a` itself.
  VeskDate copy(a.year, a.period, a.frequency);
  if (a.frequency != b.frequency) return -1;
  if ((b > copy) == 1) return -2;
  return ClampToInt((int64_t{a.year} - b.year) * a.frequency + (int64_t{a.period} - b.period));
}
