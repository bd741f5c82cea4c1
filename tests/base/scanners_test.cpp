/*
 * Checks the readers that pick reals and integers out of free text, skipping what is not part of a
 * number. The caller keeps a line buffer and a position between calls; each call resumes there and
 * reads on from the file when the buffer has no more numbers. A result of 1 means a value was
 * stored, -1 that the input has ended. AllFloats and AllIntegers loop on this.
 */
#include "base/scanners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A temporary file holding `text`, positioned at its start.
FILE* TextFile(const std::string& text) {
  // The file disappears when the caller closes it. The rewind is also what allows reading after
  // writing on the same stream.
  FILE* f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

// Scans every real of `text` (read as a file) and returns them with the
// standard output the scans printed.
std::vector<float> AllFloats(const std::string& text, std::string* printed) {
  FILE* f = TextFile(text);
  // An empty line with position 0 makes the first call fetch its text from the file.
  char line[kScanLineSize] = "";
  int16_t pos = 0;
  std::vector<float> values;
  float v = 0;
  testing::internal::CaptureStdout();
  while (NextFloat(v, f, line, pos) == 1) values.push_back(v);
  std::fflush(stdout);
  *printed = testing::internal::GetCapturedStdout();
  std::fclose(f);
  return values;
}

std::vector<int> AllIntegers(const std::string& text, std::string* printed) {
  FILE* f = TextFile(text);
  char line[kScanLineSize] = "";
  int16_t pos = 0;
  std::vector<int> values;
  int16_t v = 0;
  testing::internal::CaptureStdout();
  while (NextInteger(v, f, line, pos) == 1) values.push_back(v);
  std::fflush(stdout);
  *printed = testing::internal::GetCapturedStdout();
  std::fclose(f);
  return values;
}

// Expected when an exponent has no sign; the number is read all the same, 2e3 as 2000.
const char kUnsigned[] = "Warning: values in scientific notation should be signed.\n";

TEST(NextFloat, ReadsNumbersOfEveryShape) {
  struct Case {
    const char* text;
    std::vector<float> want;
    std::string printed;
  };
  // An exponent without a number before it counts from 1, so e5 is 100000, but after a letter the
  // e is plain text and be5 gives 5. A second point or e discards the number so far and scanning
  // goes on behind it: 1.2.3 gives only 3. An e without digits, as in 3e, is dropped silently.
  const Case cases[] = {
      {"1 2.5 -3 +4\n", {1, 2.5f, -3, 4}, ""},
      {"-.5 .25 x-7y\n", {-0.5f, 0.25f, -7}, ""},
      {"e5\n", {1e5f}, kUnsigned},
      {"e+3 e-2 1.5e+2 2e-1\n", {1e3f, 1e-2f, 150, 0.2f}, ""},
      {"2e3\n", {2000}, kUnsigned},
      {"1.2.3\n", {3}, "\nWarning: found 2 decimal points in 1.2.3\n\nSkipping to next float\n"},
      {"1e+2e4\n", {4}, "\nWarning: found 2 e's in 1e+2e4\n\nSkipping to next float\n"},
      {"ab3e 7e\n", {3, 7}, ""},
      {"be5 - . +x\n", {5}, ""},
      {"1 2   \n\n  \n3\n", {1, 2, 3}, ""},
      {"4 5", {4, 5}, ""},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string printed;
    EXPECT_EQ(AllFloats(c.text, &printed), c.want);
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(NextInteger, PointsEndNumbers) {
  struct Case {
    const char* text;
    std::vector<int> want;
    std::string printed;
  };
  // The digits after a point start a new integer: 2.5e+1 gives 2 and then 5e+1, which is 50, and
  // -.5 gives 5 because the point parts the sign from the digit. Values outside 16 bits are held
  // at the nearest limit.
  const Case cases[] = {
      {"3.7\n", {3, 7}, ""},
      {"-.5 12 -4\n", {5, 12, -4}, ""},
      {"3e+2 e+1 2.5e+1\n", {300, 10, 2, 50}, ""},
      {"1e+2e4\n", {4}, "\nWarning: found 2 e's in 1e+2e4\n\nSkipping to next integer\n"},
      {"7e1\n", {70}, kUnsigned},
      {"99999 -99999 1e+9\n", {32767, -32768, 32767}, ""},
      {"1\n  \n2\n", {1, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string printed;
    EXPECT_EQ(AllIntegers(c.text, &printed), c.want);
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(Scanners, PositionStandsAfterTheNumberAndEndLeavesDestination) {
  char line[kScanLineSize] = "  12.5 x";
  int16_t pos = 0;
  float v = 0;
  // With a null file only the buffer is scanned, and its end counts as the end of input.
  ASSERT_EQ(NextFloat(v, nullptr, line, pos), 1);
  EXPECT_EQ(v, 12.5f);
  // Two spaces and the four characters of 12.5 make 6 the next index to read.
  EXPECT_EQ(pos, 6);
  v = 42;
  EXPECT_EQ(NextFloat(v, nullptr, line, pos), -1);
  EXPECT_EQ(v, 42);

  FILE* f = TextFile("8\n");
  std::strcpy(line, "");
  pos = 0;
  int16_t n = 0;
  ASSERT_EQ(NextInteger(n, f, line, pos), 1);
  n = 11;
  EXPECT_EQ(NextInteger(n, f, line, pos), -1);
  // Asking again after the end is allowed and gives the same answer.
  EXPECT_EQ(NextInteger(n, f, line, pos), -1);
  EXPECT_EQ(n, 11);
  std::fclose(f);
}

TEST(Scanners, LongLinesAreReadInBufferSizedPieces) {
  // 300 characters without a line end: the buffer takes 239, the rest follows.
  std::string text(250, ' ');
  // The number starts at index 250, which is index 11 of the second piece, so it is found only if
  // scanning goes on past a blank first piece.
  text += "17";
  text.append(48, ' ');
  std::string printed;
  EXPECT_EQ(AllFloats(text, &printed), std::vector<float>{17});
}

}  // namespace
