// Dates of the time series: a year, a period within the year and a frequency
// (1 annual, 4 quarterly, 12 monthly).
//
// Dates are built from numbers or from text, copied, compared and subtracted;
// they never reach a file. Failures print a message on standard output and
// leave a date that later operations refuse (the null date, or frequency 0).
#pragma once

#include <cstdint>

class VeskDate {
 public:
  // The null date: year, period and frequency 0.
  VeskDate();
  // Validates the year (200..1899 refused), the frequency and the period, then
  // normalises the year; a refused date is the null date. (0, 0, 0) is the
  // null date without a message.
  VeskDate(int32_t year, int32_t period, int32_t frequency);
  // "1995" annual, "1995.2" quarterly, "1995.011" monthly, "1995.0" annual.
  // Neither the year range nor the period range is checked.
  explicit VeskDate(const char* text);
  VeskDate(const VeskDate& other) = default;
  VeskDate& operator=(const VeskDate& other);

  // Equal frequency, year and period; the text is not compared.
  bool operator==(const VeskDate& other) const;
  // 1 when this date is later, 0 when not, -1 (with a message) when the years
  // are equal and the frequencies differ.
  int operator>(const VeskDate& other) const;
  // Periods from `other` to this date; -1 when the frequencies differ.
  int operator-(const VeskDate& other) const;

  int32_t year = 0;
  int32_t period = 0;
  int32_t frequency = 0;
  char text[20] = {};
};

// Periods from `b` forward to `a`: -1 when the frequencies differ, -2 when `b`
// is later than `a`. `a` is first re-validated as by construction from numbers.
int periodsSince(const VeskDate& a, const VeskDate& b);

// A year below 25 is 20xx, a year below 1900 is 19xx; later years stay.
int32_t NormaliseYear(int32_t year);

// The three program-wide dates: the macro bank's start date, a copy of it, and
// one the start-up leaves empty.
extern VeskDate BankStartDate;
extern VeskDate BankStartCopy;
extern VeskDate SpareDate;
