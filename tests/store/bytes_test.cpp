/*
 * Checks the exact bytes ByteWriter produces, then has ByteReader decode the same bytes and read
 * past their end.
 */
#include "store/bytes.h"

#include <gtest/gtest.h>

TEST(Bytes, LittleEndianGoldenLayout) {
  ByteWriter w;
  w.I16(-2);
  w.I32(0x01020304);
  w.F32(1.0f);
  w.Text("ab", 4);
  // 1.0f is 0x3F800000, low byte first; "ab" is zero-filled to width 4.
  const std::vector<uint8_t> golden = {0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x00,
                                       0x00, 0x80, 0x3F, 'a',  'b',  0,    0};
  EXPECT_EQ(w.bytes, golden);

  ByteReader r(golden);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.I32(), 0x01020304);
  EXPECT_EQ(r.F32(), 1.0f);
  EXPECT_EQ(r.Text(4), "ab");
  EXPECT_FALSE(r.failed);
  // All 14 bytes are consumed, so this read yields 0 and sets failed.
  EXPECT_EQ(r.I16(), 0);
  EXPECT_TRUE(r.failed);
}
