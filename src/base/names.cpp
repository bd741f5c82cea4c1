/*
 * Matches names against patterns in one pass from left to right, and splits a trailing number off
 * a name by scanning back from the end of the text. Both splitters find the digits with
 * DigitsStart and convert them with Number. Nothing is kept between calls.
 */
#include "base/names.h"

#include <cctype>
#include <cstring>

namespace {

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// NameMatch relies on this check: it passes the character after a '*' to strchr as a literal.
bool Malformed(const char* pattern) {
  for (const char* q = pattern; *q != '\0'; ++q) {
    if (q[0] == '*' && (q[1] == '*' || q[1] == '^')) return true;
  }
  return false;
}

// Start of the run of decimal digits that ends at `end` (== end when none).
size_t DigitsStart(const char* text, size_t end) {
  size_t i = end;
  while (i > 0 && IsDigit(text[i - 1])) --i;
  return i;
}

int16_t Number(const char* text, size_t from, size_t to) {
  int value = 0;
  for (size_t i = from; i < to; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps the int from overflowing: value is at most 32767 before a step, so at
    // most 327679 after it.
    if (value > INT16_MAX) return INT16_MAX;
  }
  return static_cast<int16_t>(value);
}

}  // namespace

int NameMatch(const char* name, const char* pattern) {
  if (name == nullptr || name[0] == '\0') return 0;
  if (pattern == nullptr || pattern[0] == '\0') return 1;
  if (Malformed(pattern)) return -1;
  const char* s = name;
  for (const char* q = pattern; *q != '\0'; ++q) {
    if (*q == '*') {
      if (q[1] == '\0') return 1;
      ++q;
      const char* found = std::strchr(s, *q);
      if (found == nullptr) return 0;
      // The first occurrence is final: 'abab' against '*b' stops at the first b, leaves 'ab' over
      // and gives 0.
      s = found + 1;
    } else if (*q == '^') {
      if (*s == '\0') return 0;
      ++s;
    } else {
      if (*s != *q) return 0;
      ++s;
    }
  }
  return *s == '\0' ? 1 : 0;
}

int16_t SplitNameNumber(const char* text, std::string* name) {
  size_t end = std::strlen(text);
  size_t digits = DigitsStart(text, end);
  name->assign(text, digits);
  if (digits == end) return 1;
  return Number(text, digits, end);
}

int16_t SplitNameNumbers(const char* text, std::string* name, int16_t* first) {
  size_t end = std::strlen(text);
  size_t digits = DigitsStart(text, end);
  *first = -1;
  if (digits == end) {
    name->assign(text, end);
    return 0;
  }
  size_t name_end = digits;
  if (digits > 0 && text[digits - 1] == '.') {
    size_t dot = digits - 1;
    size_t first_start = DigitsStart(text, dot);
    if (first_start < dot) *first = Number(text, first_start, dot);
    // The dot is dropped even without digits before it: 'x.5' gives 'x', first -1, result 5.
    name_end = first_start;
  }
  name->assign(text, name_end);
  return Number(text, digits, end);
}
