// SHA-256 (FIPS 180-4) of bytes: the hash of run records of earlier versions,
// and of the inputs a replication marker names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);
  // `blocks` consecutive blocks, by the processor's SHA extensions when it has them.
  void Blocks(const uint8_t* p, size_t blocks);
  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes so far
};

// Tests: true makes every digest use the portable rounds, false (the
// default) the processor's SHA extensions where there are any.
void Sha256UsePortableOnly(bool on);
