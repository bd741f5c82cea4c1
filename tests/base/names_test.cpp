/*
 * Checks wildcard matching of names and the splitting of trailing numbers from names, each from a
 * table of inputs and expected results.
 */
#include "base/names.h"

#include <gtest/gtest.h>

namespace {

TEST(NameMatch, Patterns) {
  struct Case {
    const char* name;
    const char* pattern;
    int want;
  };
  // A ^ takes exactly one character. A * stops at the first occurrence of the character that
  // follows it and tries no later one: banana fails *a because nana is left over, and xaay fails
  // *ay. An empty name fails even against *, an empty pattern accepts abc, and a wildcard right
  // after * gives -1.
  const Case cases[] = {
      {"abc", "ab*", 1},     {"ab", "ab*", 1},     {"abc", "a^c", 1},   {"ac", "a^c", 0},
      {"x", "*", 1},         {"", "*", 0},         {"", "", 0},         {"abc", "", 1},
      {"abc", "a**", -1},    {"abc", "*^", -1},    {"abc", "abc", 1},   {"abc", "abd", 0},
      {"abcd", "abc", 0},    {"ab", "abc", 0},     {"banana", "*a", 0}, {"bana", "*n*", 1},
      {"pce12", "pce^^", 1}, {"pce1", "pce^^", 0}, {"outN", "*N", 1},   {"Out", "out", 0},
      {"xay", "*ay", 1},     {"xaay", "*ay", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(NameMatch(c.name, c.pattern), c.want);
  }
}

TEST(SplitNameNumber, TrailingDigits) {
  struct Case {
    const char* text;
    const char* name;
    int want;
  };
  // Digits inside the name stay there, so a1b0 splits into a1b and 0. Without trailing digits the
  // number is 1, and a large one is held at 32767.
  const Case cases[] = {
      {"pce3", "pce", 3}, {"pce", "pce", 1}, {"x12", "x", 12},
      {"a1b0", "a1b", 0}, {"42", "", 42},    {"v99999999", "v", 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name;
    EXPECT_EQ(SplitNameNumber(c.text, &name), c.want);
    EXPECT_EQ(name, c.name);
  }
}

TEST(SplitNameNumbers, FirstNumberBeforeAPoint) {
  struct Case {
    const char* text;
    const char* name;
    int first;
    int want;
  };
  const Case cases[] = {
      {"x12.5", "x", 12, 5}, {"x5", "x", -1, 5},     {"x", "x", -1, 0},       {"x.5", "x", -1, 5},
      {"FM3.4", "FM", 3, 4}, {"a.b7", "a.b", -1, 7}, {"x12.", "x12.", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name;
    // A value that no case expects, so a first number left unwritten would be noticed.
    int16_t first = 99;
    EXPECT_EQ(SplitNameNumbers(c.text, &name, &first), c.want);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(first, c.first);
  }
}

}  // namespace
