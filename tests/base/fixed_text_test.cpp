/*
 * Compares the number writers with snprintf, character by character, over chosen values, widths
 * and precisions and over random floats. The writers take the start and end of the free room and
 * return the position after the last character, or null when the text does not fit. A null start
 * gives null again, so calls can be chained and checked once at the end.
 */
#include "base/fixed_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The buffer is ample for the values used: 3.4e38 has 39 digits before the point. A null result
// becomes the text <null>, so a failed call shows up as an ordinary mismatch.
std::string Fixed(double v, int width, int precision) {
  char buf[512];
  char* p = PutFixed(buf, buf + sizeof buf, v, width, precision);
  return p ? std::string(buf, p) : std::string("<null>");
}

// Passes the float as it is, where Fixed would widen it to double first, so both argument types
// are tried.
std::string FixedFloat(float v, int width, int precision) {
  char buf[512];
  char* p = PutFixed(buf, buf + sizeof buf, v, width, precision);
  return p ? std::string(buf, p) : std::string("<null>");
}

// The stars take width and precision from the arguments. Widening a float to double keeps its
// exact value, so this is the reference for FixedFloat too.
std::string Printed(double v, int width, int precision) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%*.*f", width, precision, v);
  return buf;
}

TEST(PutFixed, WritesWhatPrintfWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Ties of the binary value round to even; values just off a tie do not.
  const double values[] = {0.0,    -0.0,    0.05, 0.25,   0.35,     0.125, -0.125, 2.5,
                           1.005,  -1.005,  9.95, 99.995, 12345.65, 1e-7,  -1e-7,  1e15,
                           3.4e38, -3.4e38, inf,  -inf,   nan,      -nan,  999.95, -999.95};
  // For example, 0.125 with two decimals is an exact tie and gives 0.12, while 1.005 is stored
  // slightly below the tie and gives 1.00. A width smaller than the text must not cut it.
  for (double v : values) {
    for (int width : {0, 6, 7, 12}) {
      for (int precision : {1, 2}) {
        SCOPED_TRACE(Printed(v, width, precision));
        EXPECT_EQ(Fixed(v, width, precision), Printed(v, width, precision));
      }
    }
  }
}

TEST(PutFixed, AFloatAsPrintfWritesIt) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Ties of the float's value (0.125, 2.5, 0.0625) round to even.
  const float values[] = {0.0f,     -0.0f,   0.05f,   0.25f,    0.125f,  -0.125f, 2.5f,   3.5f,
                          0.0625f,  -0.001f, -0.004f, 9.95f,    99.995f, 999.95f, 1e-30f, 1e14f,
                          9.99e14f, 1e15f,   3.4e38f, -3.4e38f, inf,     -inf,    nan,    -nan};
  for (float v : values) {
    for (int width : {0, 6, 7, 12}) {
      for (int precision : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(Printed(v, width, precision));
        EXPECT_EQ(FixedFloat(v, width, precision), Printed(v, width, precision));
      }
    }
  }
}

// Floats of every magnitude, as the year loop prints them, by both ways.
TEST(PutFixed, RandomFloatsAsPrintf) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(15);
  for (int i = 0; i < 200000; ++i) {
    // Odd rounds take 32 random bits as the pattern of a float, so NaN, infinities and denormals
    // can come up. Even rounds replace that by a whole number below 100000 divided by a power of
    // two, at most 2^38.
    uint32_t bits = static_cast<uint32_t>(random());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    // Small magnitudes too, where most values print as zeros.
    if (i % 2 == 0) f = std::ldexp(static_cast<float>(random() % 100000), -(i % 40));
    // Gives 1, 2 or 3 decimals. As 2 and 3 share no factor, both kinds of round meet all three
    // precisions.
    const int precision = 1 + i % 3;
    const std::string want = Printed(f, 7, precision);
    ASSERT_EQ(Fixed(f, 7, precision), want) << "bits " << bits;
    ASSERT_EQ(FixedFloat(f, 7, precision), want) << "bits " << bits;
  }
}

TEST(PutInt, WritesWhatPrintfWrites) {
  // The smallest int has no positive counterpart in int, so a writer that simply negated it would
  // overflow.
  for (int v : {0, 1, 9, 10, 99, 100, -1, -10, 12345, std::numeric_limits<int>::min()}) {
    for (int width : {0, 2, 5}) {
      char want[64];
      std::snprintf(want, sizeof want, "%*d", width, v);
      char buf[64];
      char* p = PutInt(buf, buf + sizeof buf, v, width);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(std::string(buf, p), want);
    }
  }
}

TEST(FixedText, TooSmallABufferGivesNullAndNullPassesOn) {
  char buf[8];
  EXPECT_EQ(PutFixed(buf, buf + 4, 12345.0, 1, 1), nullptr);
  EXPECT_EQ(PutFixed(buf, buf + 6, 1.5, 7, 1), nullptr);  // the padding does not fit
  EXPECT_EQ(PutInt(buf, buf + 2, 123, 0), nullptr);
  EXPECT_EQ(PutText(buf, buf + 2, "abc", 3), nullptr);
  EXPECT_EQ(PutText(nullptr, buf + 8, "a", 1), nullptr);
  EXPECT_EQ(PutFixed(nullptr, buf + 8, 1.0, 1, 1), nullptr);
  EXPECT_EQ(PutInt(nullptr, buf + 8, 1, 1), nullptr);
  // The seven characters fill all the room given, leaving none for a terminating zero, so the
  // string is built from the two pointers.
  char* p = PutFixed(buf, buf + 7, 1.5, 7, 1);  // exactly the width
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(buf, p), "    1.5");
}

}  // namespace
