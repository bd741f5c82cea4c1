/*
 * Turns bytes, given in pieces of any size, into a SHA-256 digest. Update gathers input in buffer_
 * and hands whole 64-byte blocks to Blocks, which folds them into state_ by the SHA instructions
 * or by the portable Block. Both routes read and leave state_ in the order a to h, so one digest
 * may mix them. HexDigest pads through Update itself and so changes the state: it must come once,
 * after the last Update.
 */
#include "base/sha256.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define KIVO_SHA_EXTENSIONS 1
#endif

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t Rotr(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

bool portableOnly = false;

#ifdef KIVO_SHA_EXTENSIONS
// Whether the processor has the SHA extensions (and the SSSE3 and SSE4.1
// shuffles and blends the rounds need around them).
bool HasShaExtensions() {
  static const bool has = [] {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1)) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
  }();
  return has;
}

// `blocks` blocks of 64 bytes by the SHA extensions: four rounds per pair of
// sha256rnds2, the message schedule by sha256msg1 and sha256msg2. The state
// is held as ABEF and CDGH, the order the round instruction takes.
__attribute__((target("sha,ssse3,sse4.1"))) void ShaExtensionBlocks(uint32_t state[8],
                                                                    const uint8_t* p,
                                                                    size_t blocks) {
  // Message words are big-endian and the processor little-endian, so this mask reverses the bytes
  // in each 32-bit lane: bytes 01 02 03 04 load as 0x04030201 and become 0x01020304.
  const __m128i bigEndian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The names list the lanes from high to low. The two shuffles turn a,b,c,d in memory order into
  // cdab and e,f,g,h into efgh; the align then joins ab with ef, and the blend cd with gh.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    // Words 4i..4i+3 of the schedule in w[i % 4]; unrolled, they stay in
    // registers (a third faster).
    __m128i w[4];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      __m128i& words = w[i % 4];
      if (i < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)),
                                 bigEndian);
      } else {
        // For i = 4, words still holds W0..3, back3 W4..7, back2 W8..11 and back1 W12..15; the
        // slot is then overwritten with W16..19.
        const __m128i& back1 = w[(i + 3) % 4];
        const __m128i& back2 = w[(i + 2) % 4];
        const __m128i& back3 = w[(i + 1) % 4];
        __m128i t = _mm_sha256msg1_epu32(words, back3);
        t = _mm_add_epi32(t, _mm_alignr_epi8(back1, back2, 4));
        words = _mm_sha256msg2_epu32(t, back1);
      }
      __m128i k =
          _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
      // Each call does two rounds with the low two lanes of k and returns the new ABEF, while the
      // old ABEF serves as the new CDGH. The variables thus swap roles, and the second call, with
      // the upper lanes of k moved down, swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

void Sha256UsePortableOnly(bool on) {
  portableOnly = on;
}

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      buffer_{} {}

void Sha256::Block(const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
           static_cast<uint32_t>(p[4 * i + 2]) << 8 | static_cast<uint32_t>(p[4 * i + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Moves from h down to a so that each register takes its neighbour's value before that is
    // overwritten; e needs the old d.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Blocks(const uint8_t* p, size_t blocks) {
#ifdef KIVO_SHA_EXTENSIONS
  if (!portableOnly && HasShaExtensions()) {
    ShaExtensionBlocks(state_, p, blocks);
    return;
  }
#endif
  for (; blocks > 0; --blocks, p += 64) Block(p);
}

void Sha256::Update(const void* data, size_t size) {
  if (size == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (buffered_ > 0) {
    // With 60 bytes waiting and 10 given, 4 fill the block, it is hashed, and 6 go on to the code
    // below.
    size_t take = sizeof buffer_ - buffered_;
    if (take > size) take = size;
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    // All input is used up here; going on would set buffered_ to 0 and lose the waiting bytes.
    if (buffered_ < sizeof buffer_) return;
    Blocks(buffer_, 1);
    buffered_ = 0;
  }
  // Whole blocks straight from the caller's bytes; the rest waits in the buffer.
  const size_t whole = size / sizeof buffer_;
  Blocks(p, whole);
  p += whole * sizeof buffer_;
  size -= whole * sizeof buffer_;
  std::memcpy(buffer_, p, size);
  buffered_ = size;
}

std::string Sha256::HexDigest() {
  // Taken before the padding, since Update counts the padding bytes in length_ too.
  uint64_t bits = length_ * 8;
  const uint8_t pad = 0x80;
  Update(&pad, 1);
  // Zeros run up to offset 56, leaving 8 bytes for the length. A last block with 55 bytes needs
  // none; with 56 the zeros fill that block and 56 bytes of a further one.
  const uint8_t zero = 0;
  while (buffered_ != 56) Update(&zero, 1);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  // These bytes fill the block exactly, so Update hashes it at once and state_ is final.
  Update(tail, 8);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t s : state_) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(s >> shift) & 0xf];
  }
  return hex;
}
