/*
 * Checks a date made of year, period and frequency, from construction through assignment,
 * comparison and subtraction to periodsSince. Tables of rows drive the larger tests, and standard
 * output is captured where a message is part of the result. Numbers and text enter under different
 * rules: a failed numeric check prints a message and leaves 0, 0, 0, while text may keep a period
 * beyond its frequency. periodsSince meets that gap by checking its first date again.
 */
#include "store/vesk_date.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Fields {
  int year, period, frequency;
};

// The text member is a label, not the parsed source: a date read from "1995.3" still has it empty.
void ExpectDate(const VeskDate& d, Fields f) {
  EXPECT_EQ(d.year, f.year);
  EXPECT_EQ(d.period, f.period);
  EXPECT_EQ(d.frequency, f.frequency);
  EXPECT_STREQ(d.text, "");
}

// The rows fit this rule: years below 25 gain 2000 and years from 25 to 199 gain 1900, so 24 gives
// 2024, 199 gives 2099 and -3 gives 1997. Frequency is tested before period, since 0, 0, 3 breaks
// both and reports frequency. All zeros is the null date and prints nothing.
TEST(VeskDate, FromNumbers) {
  struct Case {
    Fields in;
    Fields out;
    const char* message;
  } cases[] = {
      {{95, 1, 1}, {1995, 1, 1}, ""},
      {{5, 1, 1}, {2005, 1, 1}, ""},
      {{24, 1, 1}, {2024, 1, 1}, ""},
      {{25, 1, 1}, {1925, 1, 1}, ""},
      {{199, 1, 1}, {2099, 1, 1}, ""},
      {{-3, 1, 1}, {1997, 1, 1}, ""},
      {{1900, 1, 1}, {1900, 1, 1}, ""},
      {{1995, 12, 12}, {1995, 12, 12}, ""},
      {{1995, 3, 4}, {1995, 3, 4}, ""},
      {{200, 1, 1}, {0, 0, 0}, "Year doesn't look right: 200.\n"},
      {{1899, 1, 1}, {0, 0, 0}, "Year doesn't look right: 1899.\n"},
      // The year test comes first and stops the others.
      {{1000, 0, 2}, {0, 0, 0}, "Year doesn't look right: 1000.\n"},
      {{0, 0, 0}, {0, 0, 0}, ""},
      {{1995, 1, 2}, {0, 0, 0}, "Frequency must be 1, 4, or 12.\n"},
      {{0, 0, 3}, {0, 0, 0}, "Frequency must be 1, 4, or 12.\n"},
      {{1995, 0, 4}, {0, 0, 0}, "Period must be >= 1, <= freq.\n"},
      {{1995, 5, 4}, {0, 0, 0}, "Period must be >= 1, <= freq.\n"},
      {{1995, 13, 12}, {0, 0, 0}, "Period must be >= 1, <= freq.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in.year) + "," + std::to_string(c.in.period) + "," +
                 std::to_string(c.in.frequency));
    testing::internal::CaptureStdout();
    VeskDate d(c.in.year, c.in.period, c.in.frequency);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    ExpectDate(d, c.out);
  }
}

// The number of characters after the first point picks the frequency: one gives 4, three give 12,
// and two give an error that keeps year and period but sets frequency 0. Thus "2.3" counts as
// three and reads as period 2. A period of zero means annual, so the last row, whose final 4 is
// cut off, becomes 1995, 1, 1.
TEST(VeskDate, FromText) {
  struct Case {
    const char* text;
    Fields out;
    const char* message;
  } cases[] = {
      {"1995", {1995, 1, 1}, ""},
      {"95", {1995, 1, 1}, ""},
      {"95x", {1995, 1, 1}, ""},
      {" +7", {2007, 1, 1}, ""},
      {"abc", {2000, 1, 1}, ""},
      {"1995.3", {1995, 3, 4}, ""},
      {"1995.7", {1995, 7, 4}, ""},  // the period range is not checked
      {"1995.010", {1995, 10, 12}, ""},
      {"1995.0", {1995, 1, 1}, ""},
      {"1995.000", {1995, 1, 1}, ""},
      {"90.4", {1990, 4, 4}, ""},
      {"1500", {3400, 1, 1}, ""},  // nor the year range
      {"1995.10", {1995, 10, 0}, "Error in Date: 1995.10.  Invalid period.\n"},
      {"1995.1a", {1995, 1, 0}, "Error in Date: 1995.1a.  Invalid period.\n"},
      {"1995.2.3", {1995, 2, 12}, ""},  // split at the first point
      // Over-long texts are cut, never overrun a buffer.
      {"99999999999999999999999999", {2147483647, 1, 1}, ""},
      {"1995.000000000000000000000000000004", {1995, 1, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStdout();
    VeskDate d(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    ExpectDate(d, c.out);
  }
}

TEST(VeskDate, NullAndAssignment) {
  ExpectDate(VeskDate(), {0, 0, 0});
  VeskDate a(1995, 2, 4);
  snprintf(a.text, sizeof a.text, "label");
  VeskDate b;
  b = a;
  EXPECT_EQ(b.year, 1995);
  EXPECT_EQ(b.period, 2);
  EXPECT_EQ(b.frequency, 4);
  EXPECT_STREQ(b.text, "label");
  VeskDate& self = b;
  // Source and target are one object here, so the label must survive being copied onto itself.
  b = self;
  EXPECT_STREQ(b.text, "label");
  EXPECT_EQ(b.year, 1995);
}

TEST(VeskDate, Compare) {
  VeskDate a(1995, 2, 4);
  VeskDate b(1995, 2, 4);
  snprintf(b.text, sizeof b.text, "other");
  EXPECT_EQ(a == b, 1);  // the text is not compared
  EXPECT_EQ(a == VeskDate(1995, 3, 4), 0);
  EXPECT_EQ(VeskDate(1995, 1, 1) == VeskDate(1995, 1, 4), 0);

  struct Case {
    Fields a, b;
    // Holds 1, 0 or -1, where -1 means not comparable; it is an int because -1 would count as true
    // in a plain condition.
    int later;
    const char* message;
  } cases[] = {
      {{1996, 1, 1}, {1995, 4, 4}, 1, ""},  // years differ: frequencies not looked at
      {{1994, 1, 1}, {1995, 4, 4}, 0, ""},
      {{1995, 3, 4}, {1995, 2, 4}, 1, ""},
      {{1995, 2, 4}, {1995, 2, 4}, 0, ""},
      {{1995, 1, 4}, {1995, 2, 4}, 0, ""},
      {{1995, 1, 1}, {1995, 2, 4}, -1, "Two dates of different frequencies cannot be compared.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.year) + "." + std::to_string(c.a.period) + " > " +
                 std::to_string(c.b.year) + "." + std::to_string(c.b.period));
    VeskDate x(c.a.year, c.a.period, c.a.frequency), y(c.b.year, c.b.period, c.b.frequency);
    testing::internal::CaptureStdout();
    EXPECT_EQ(x > y, c.later);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
}

TEST(VeskDate, DifferenceAndPeriodsSince) {
  struct Case {
    Fields a, b;
    int difference, since;
  } cases[] = {
      {{2000, 1, 1}, {1990, 1, 1}, 10, 10},  {{1996, 1, 4}, {1995, 4, 4}, 1, 1},
      {{1996, 3, 12}, {1995, 11, 12}, 4, 4}, {{2000, 1, 1}, {2000, 2, 4}, -1, -1},
      {{2000, 1, 1}, {2000, 1, 1}, 0, 0},    {{1995, 1, 1}, {2000, 1, 1}, -5, -2},
      {{1995, 1, 4}, {1995, 2, 4}, -1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.year) + "." + std::to_string(c.a.period) + " - " +
                 std::to_string(c.b.year) + "." + std::to_string(c.b.period));
    VeskDate x(c.a.year, c.a.period, c.a.frequency), y(c.b.year, c.b.period, c.b.frequency);
    EXPECT_EQ(x - y, c.difference);
    EXPECT_EQ(periodsSince(x, y), c.since);
  }
}

TEST(VeskDate, PeriodsSinceRevalidatesItsFirstDate) {
  // Quarter 7 read from text is refused by the copy; the null copy comes
  // before any date of the same frequency as the original.
  VeskDate a("1995.7");
  testing::internal::CaptureStdout();
  EXPECT_EQ(periodsSince(a, VeskDate(1990, 1, 4)), -2);
  // Frequencies 4 and 1 differ, hence -1, yet the first date is still checked, so its message
  // appears a second time.
  EXPECT_EQ(periodsSince(a, VeskDate(1990, 1, 1)), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Period must be >= 1, <= freq.\nPeriod must be >= 1, <= freq.\n");
}

// Neither the years nor their gap fit in an int, so both reading and subtraction must stop at its
// limits.
TEST(VeskDate, ExtremeYearsDoNotOverflow) {
  VeskDate far("99999999999");
  VeskDate near(VeskDate("-99999999999"));
  EXPECT_EQ(far - near, 2147483647);
  EXPECT_EQ(near - far, -2147483647 - 1);
}

}  // namespace
