/*
 * Checks SHA-256 digests in two ways: against known values, and by comparing the portable rounds
 * with the processor's. Both tests go through one helper that feeds the text in pieces of a chosen
 * size, so a digest that depended on where the pieces are cut would show. The portable-only switch
 * outlives a single Sha256 object, so the comparison sets it before each digest and leaves it off.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// `piece` must be above 0, or the loop would not advance. An empty text makes no Update call at
// all.
std::string Digest(const std::string& text, size_t piece) {
  Sha256 sha;
  for (size_t at = 0; at < text.size(); at += piece) {
    sha.Update(text.data() + at, std::min(piece, text.size() - at));
  }
  return sha.HexDigest();
}

TEST(Sha256, KnownDigestsWhateverThePieces) {
  struct Case {
    std::string text;
    const char* want;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}}) {
      // One byte at a time is left out for the million-letter text, which would take a million
      // Update calls.
      if (piece == 1 && c.text.size() > 1000) continue;
      EXPECT_EQ(Digest(c.text, piece), c.want);
    }
  }
}

// The processor's SHA extensions, where it has them, give the portable
// rounds' digests for every length around the block and padding edges and
// for a long text in uneven pieces.
TEST(Sha256, ProcessorRoundsMatchThePortableOnes) {
  std::string text;
  uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    // Unsigned arithmetic wraps at 32 bits, so the text is the same on each run.
    x = x * 1103515245u + 12345u;
    text += static_cast<char>(x >> 24);
  }
  auto both = [](const std::string& t, size_t piece) {
    Sha256UsePortableOnly(true);
    std::string portable = Digest(t, piece);
    Sha256UsePortableOnly(false);
    return std::pair{portable, Digest(t, piece)};
  };
  // Pieces of 1000 hand each of these short texts over in a single Update.
  for (size_t n = 0; n <= 200; ++n) {
    auto [portable, fast] = both(text.substr(0, n), 1000);
    EXPECT_EQ(fast, portable) << n << " bytes";
  }
  for (size_t piece : {size_t{7}, size_t{64}, size_t{100000}}) {
    auto [portable, fast] = both(text, piece);
    EXPECT_EQ(fast, portable) << "pieces of " << piece;
  }
}

}  // namespace
