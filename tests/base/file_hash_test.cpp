/*
 * Checks that a digest does not depend on how the input is cut up, that hash names convert back to
 * their kinds, and that hashing a file gives the same digests together with its size. Digest feeds
 * a text to one FileHasher piece by piece and asks for the hex digest once, at the end.
 */
#include "base/file_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

std::string Digest(FileHashKind kind, const std::string& text, size_t piece) {
  FileHasher h(kind);
  // The last piece is cut to what is left, so five bytes in pieces of two go in as 2, 2 and 1. An
  // empty text makes no Update call at all, and a piece of 0 would never advance.
  for (size_t at = 0; at < text.size(); at += piece)
    h.Update(text.data() + at, std::min(piece, text.size() - at));
  return h.HexDigest();
}

// The xxh128 digests are those `xxh128sum` prints; pieces do not change them.
TEST(FileHash, KnownDigestsWhateverThePieces) {
  struct Case {
    FileHashKind kind;
    std::string text;
    const char* want;
  } cases[] = {
      {FileHashKind::kXxh128, "", "99aa06d3014798d86001c324468d497f"},
      {FileHashKind::kXxh128, "abc", "06b05ab6733a618578af5f94892f3950"},
      {FileHashKind::kSha256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FileHashName(c.kind) + (" " + c.text));
    for (size_t piece : {size_t{1}, size_t{2}, size_t{64}})
      EXPECT_EQ(Digest(c.kind, c.text, piece), c.want);
  }
  std::string longText;
  // The i / 977 term shifts the pattern now and then; i * 31 alone would repeat every 256 bytes.
  for (int i = 0; i < 300000; ++i) longText += static_cast<char>(i * 31 + i / 977);
  const std::string whole = Digest(FileHashKind::kXxh128, longText, longText.size());
  for (size_t piece : {size_t{7}, size_t{240}, size_t{65536}})
    EXPECT_EQ(Digest(FileHashKind::kXxh128, longText, piece), whole) << piece;
}

TEST(FileHash, NamesReadBack) {
  // Starts as the other kind, so that the first check shows the call really wrote its result.
  FileHashKind kind = FileHashKind::kSha256;
  EXPECT_TRUE(FileHashNamed("xxh128", &kind));
  EXPECT_EQ(kind, FileHashKind::kXxh128);
  EXPECT_TRUE(FileHashNamed("sha256", &kind));
  EXPECT_EQ(kind, FileHashKind::kSha256);
  for (const char* other : {"", "SHA256", "xxh3", "md5"})
    EXPECT_FALSE(FileHashNamed(other, &kind)) << other;
}

class HashFileTest : public TempDirTest {};

TEST_F(HashFileTest, DigestAndSizeOfAFile) {
  Write("f", "abc");
  std::string hex;
  uint64_t size = 0;
  ASSERT_TRUE(HashFile("f", FileHashKind::kXxh128, &hex, &size));
  EXPECT_EQ(hex, "06b05ab6733a618578af5f94892f3950");
  EXPECT_EQ(size, 3u);
  ASSERT_TRUE(HashFile("f", FileHashKind::kSha256, &hex, &size));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(HashFile("missing", kRunRecordHash, &hex, &size));
}

}  // namespace
