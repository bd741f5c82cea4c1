#include "base/strict_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/scanners.h"

namespace {

// What NextFloat or NextInteger reads from `line` alone.
std::vector<double> ScannerReads(const std::string& line, bool real) {
  char buffer[kScanLineSize] = {};
  std::strncpy(buffer, line.c_str(), kScanLineSize - 1);
  std::vector<double> values;
  int16_t pos = 0;
  testing::internal::CaptureStdout();  // the scanners' own warnings
  for (;;) {
    if (real) {
      float v = 0;
      if (NextFloat(v, nullptr, buffer, pos) < 0) break;
      values.push_back(v);
    } else {
      int16_t v = 0;
      if (NextInteger(v, nullptr, buffer, pos) < 0) break;
      values.push_back(v);
    }
  }
  testing::internal::GetCapturedStdout();
  return values;
}

// A line of an equation or coefficient file: what the scanners read from it
// and what the check says of it ("" when it reads as written).
struct Form {
  const char* line;
  bool real;
  std::vector<double> reads;
  const char* check;
};

TEST(NumberCursor, ReadsWhatTheScannersReadAndNamesTheWordsTheyMisread) {
  const Form forms[] = {
      // Tolerant forms: labels and words around the numbers are skipped.
      {"8 2 2001   import equations", false, {8, 2, 2001}, ""},
      {"cols: 3 1", false, {3, 1}, ""},
      {"rho=0.7512  dpdis 0.0100e-1", true, {0.7512f, 0.00100f}, ""},
      {"const 10.8811, pdisinc 0.008920", true, {10.8811f, 0.008920f}, ""},
      {"+1.5 .0150 -.5", true, {1.5f, 0.0150f, -0.5f}, ""},
      {"(0.25) [3]", true, {0.25f, 3}, ""},
      {"e+3", true, {1000}, ""},
      // Typos: a letter, point or comma inside a number.
      {"0.70 15.4001 0.0O23",
       true,
       {0.70f, 15.4001f, 0.0f, 23},
       "\"0.0O23\" is read as 0.0 and 23"},
      {"0.70 15,4001", true, {0.70f, 15, 4001}, "\"15,4001\" is read as 15 and 4001"},
      {"1.O268", true, {1, 268}, "\"1.O268\" is read as 1. and 268"},
      {"2O35", false, {2, 35}, "\"2O35\" is read as 2 and 35"},
      {"1 2 3.7", false, {1, 2, 3, 7}, "\"3.7\" is read as 3 and 7"},
      {"pdisinc2 0.5", true, {2, 0.5f}, "\"pdisinc2\" is read as 2"},
      {"O.5", true, {0.5f}, "\"O.5\" is read as .5"},
      {"5x", false, {5}, "\"5x\" is read as 5"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.line);
    const std::vector<double> scanned = ScannerReads(f.line, f.real);
    ASSERT_EQ(scanned.size(), f.reads.size());
    for (size_t k = 0; k < scanned.size(); ++k) EXPECT_FLOAT_EQ(scanned[k], f.reads[k]);

    std::vector<std::string> lines = {f.line};
    NumberCursor cursor(lines, 0, 0, f.real);
    ScannedNumber n;
    std::vector<double> traced;
    std::string said;
    while (cursor.Next(&n)) {
      traced.push_back(n.value);
      if (!n.misread.empty()) said += n.misread;
    }
    ASSERT_EQ(traced.size(), scanned.size());
    for (size_t k = 0; k < traced.size(); ++k) EXPECT_FLOAT_EQ(traced[k], scanned[k]);
    EXPECT_EQ(said, f.check);
  }
}

TEST(NumberCursor, RunsOnOverLinesAndNotesTheScannersWarnings) {
  const std::vector<std::string> lines = {"rho and", "", "coefficients: 0.6", "1e5 1.2.3"};
  NumberCursor cursor(lines, 0, 0, true);
  ScannedNumber n;
  ASSERT_TRUE(cursor.Next(&n));
  EXPECT_FLOAT_EQ(n.value, 0.6f);
  EXPECT_EQ(n.line, 3);
  EXPECT_EQ(n.column, 15);
  ASSERT_TRUE(cursor.Next(&n));
  EXPECT_FLOAT_EQ(n.value, 1e5f);
  EXPECT_EQ(n.warning, ScanWarning::kUnsignedExponent);
  ASSERT_TRUE(cursor.Next(&n));  // the scanner warns of the second point and reads 3
  EXPECT_FLOAT_EQ(n.value, 3.0f);
  EXPECT_EQ(n.warning, ScanWarning::kSkipped);
  EXPECT_FALSE(cursor.Next(&n));
  EXPECT_EQ(cursor.line(), 3u);
}

}  // namespace

namespace {

TEST(NumberCursor, NamesANumberAcrossTheEndOfAReadersPiece) {
  // The readers take a line in pieces of 239 characters: 0.12 and 5000.
  const std::vector<std::string> lines = {std::string(235, ' ') + "0.125000 7"};
  NumberCursor cursor(lines, 0, 0, true);
  ScannedNumber n;
  ASSERT_TRUE(cursor.Next(&n));
  EXPECT_FLOAT_EQ(n.value, 0.125f);
  EXPECT_TRUE(n.split);
  ASSERT_TRUE(cursor.Next(&n));
  EXPECT_FALSE(n.split);
}

}  // namespace
