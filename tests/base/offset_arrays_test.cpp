/*
 * Checks arrays whose index starts at a chosen lower bound: addressing, separate rows, freeing,
 * and the stop on an index out of range. An array is freed with the lower bound it was allocated
 * with, and its handle is empty afterwards.
 */
#include "base/offset_arrays.h"

#include <gtest/gtest.h>

namespace {

TEST(OffsetArrays, IndexFromTheirLowerBound) {
  RealVector v = AllocRealVector(1, 5);
  ASSERT_FALSE(v.empty());
  for (int i = 1; i <= 5; ++i) v[i] = static_cast<float>(i);
  EXPECT_EQ(&v[1], v.block);
  EXPECT_EQ(v[5], 5.0f);
  FreeRealVector(v, 1);
  EXPECT_TRUE(v == nullptr);
  FreeRealVector(v, 1);  // an empty handle is ignored

  // Bounds -2 to 2 make five elements, so index 2 is the fifth, at block + 4.
  ShortVector s = AllocShortVector(-2, 2);
  s[-2] = 7;
  s[2] = 9;
  EXPECT_EQ(&s[-2], s.block);
  EXPECT_EQ(&s[2], s.block + 4);
  FreeShortVector(s, -2);
  EXPECT_TRUE(s.empty());
}

TEST(OffsetArrays, MatrixRowsHaveTheirOwnBlocks) {
  RealMatrix m = AllocRealMatrix(0, 3, 1, 4);
  ASSERT_FALSE(m.empty());
  for (int r = 0; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) m[r][c] = static_cast<float>(10 * r + c);
  }
  EXPECT_EQ(m[2][3], 23.0f);
  EXPECT_EQ(m[3][4], 34.0f);
  EXPECT_NE(m[0].block, m[1].block);
  FreeRealMatrix(m, 0, 3, 1);
  EXPECT_TRUE(m.empty());
}

TEST(OffsetArraysDeathTest, IndexOutsideTheRangeIsCaught) {
  // The failing writes happen in the death tests' child processes, so this array stays valid here
  // and still has to be freed.
  RealVector v = AllocRealVector(1, 3);
  EXPECT_DEATH(v[0] = 1.0f, "offset array index 0 out of range 1\\.\\.3");
  EXPECT_DEATH(v[4] = 1.0f, "offset array index 4 out of range 1\\.\\.3");
  FreeRealVector(v, 1);
  ShortVector empty;
  EXPECT_DEATH(empty[0] = 1, "out of range");
}

}  // namespace
