/*
 * Checks the shaping, element access and file reading of IVector through return values, stored
 * elements and the exact text printed. Ordinary messages are captured around a single call, from
 * standard output for shape and index messages and from standard error for file messages. Paths
 * that end the program run as death tests in a child process. The file tests write their input
 * under a relative name and read it back.
 */
#include "arrays/ivector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using testing::ExitedWithCode;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Copies the block in storage order, so comparisons do not depend on the first index or pass
// through the index checks.
std::vector<int16_t> Values(const IVector& v) {
  return std::vector<int16_t>(v.elements.get(), v.elements.get() + v.count);
}

TEST(IVectorShape, ResizeSetsBoundsAndZeros) {
  struct Case {
    int16_t rows, cols, firstRow, firstCol;
    int16_t first, count, last;
  };
  // A column takes its first index from firstRow, a row from firstCol: the 1x5 case starts at 2
  // and ends at 2 + 5 - 1 = 6.
  const Case cases[] = {
      {8, 1, 0, 0, 0, 8, 7},
      {1, 5, 3, 2, 2, 5, 6},
      {4, 1, 1, 9, 1, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols);
    IVector v;
    EXPECT_EQ(v.seq, -1);
    EXPECT_EQ(v.resize(c.rows, c.cols, c.firstRow, c.firstCol), 0);
    EXPECT_EQ(v.getFirstIndex(), c.first);
    EXPECT_EQ(v.getCount(), c.count);
    EXPECT_EQ(v.getLastIndex(), c.last);
    EXPECT_EQ(Values(v), std::vector<int16_t>(c.count, 0));
  }
  // A refused resize must leave both the count and the stored 7 as they were.
  IVector v;
  v.resize(3, 1, 1, 1);
  v[2] = 7;
  CaptureStdout();
  EXPECT_EQ(v.resize(5, 1, 1, 1), -1);
  EXPECT_EQ(GetCapturedStdout(), "Cannot resize an IVector with content.\n");
  EXPECT_EQ(v.getCount(), 3);
  EXPECT_EQ(v[2], 7);
}

TEST(IVectorAccess, ColumnOutOfRangeYieldsTheFirstElement) {
  IVector v;
  v.resize(8, 1, 0, 0);
  for (int16_t i = 0; i <= 7; ++i) v[i] = static_cast<int16_t>(10 + i);
  struct Case {
    int16_t index;
    int16_t value;
    const char* printed;
  };
  const Case cases[] = {
      {0, 10, ""},
      {7, 17, ""},
      {8, 10, "Illegal IVector index: 8 . Returned first element.\n"},
      {-1, 10, "Illegal IVector index: -1 . Returned first element.\n"},
  };
  const IVector& c = v;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.index);
    CaptureStdout();
    EXPECT_EQ(c[k.index], k.value);
    EXPECT_EQ(GetCapturedStdout(), k.printed);
  }
}

// Here a row has indexes 1 to 4, so 5 and 0 lie just outside. Unlike a column, it does not fall
// back to the first element.
TEST(IVectorAccessDeathTest, RowOutOfRangeAndMissingElementsEndTheProgram) {
  IVector row;
  row.resize(1, 4, 1, 1);
  IVector never;
  IVector released;
  released.resize(2, 1, 1, 1);
  released.Release();
  EXPECT_EXIT(row[5] = 1, ExitedWithCode(1), "^illegal IVector index: 5\n$");
  EXPECT_EXIT(row[0] = 1, ExitedWithCode(1), "^illegal IVector index: 0\n$");
  EXPECT_EXIT(never[0] = 1, ExitedWithCode(1), "^Error: Reference to a deleted IVector.\n$");
  EXPECT_EXIT(released[1] = 1, ExitedWithCode(1), "^Error: Reference to a deleted IVector.\n$");
}

TEST(IVectorShapeDeathTest, AllocationFailureInResizeEndsTheProgram) {
  IVector v;
  // EXPECT_EXIT matches standard error only, so dup2 sends standard output there. The failure hook
  // is set in the child and does not affect later tests.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TheArrayAllocationHooks().failAfter = 0;
        v.resize(8, 1, 0, 0);
      },
      ExitedWithCode(1),
      "^Out of memory trying to resize IVector" + std::to_string(v.arrayNumber) + "\\.\n$");
}

// Each test works in a fresh temporary folder of its own.
using IVectorFileTest = TempDirTest;

TEST_F(IVectorFileTest, ReadsIntegersAndReportsShortOrMissingFiles) {
  struct Case {
    const char* text;
    std::vector<int16_t> values;
    const char* errors;
  };
  const Case cases[] = {
      {"Order of the sectors\n3 1 2\n0\n", {3, 1, 2, 0}, ""},
      {"3 1\n2 0\n", {3, 1, 2, 0}, ""},
      // A point ends an integer: 3.7 is two numbers.
      {"title\n3.7 -4\n5", {3, 7, -4, 5}, ""},
      {"title\n1 2\n", {1, 2, -9, -9}, "Out of data in triang.iv.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream("triang.iv", std::ios::binary) << c.text;
    IVector v;
    v.resize(4, 1, 0, 0);
    // The -9 marks elements the read never reached: "1 2" fills two, leaves two at -9 and still
    // returns 0.
    for (int16_t i = 0; i < 4; ++i) v[i] = -9;
    CaptureStderr();
    EXPECT_EQ(v.readFromFile("triang.iv"), 0);
    EXPECT_EQ(GetCapturedStderr(), c.errors);
    EXPECT_EQ(Values(v), c.values);
  }
  IVector v;
  v.resize(2, 1, 0, 0);
  CaptureStderr();
  EXPECT_EQ(v.readFromFile("none.iv"), -1);
  EXPECT_EQ(GetCapturedStderr(), "Cannot open none.iv.\n");
}

}  // namespace
