// Little-endian reading and writing of the binary files' fields.
//
// Fields are read and written one by one through these helpers, never by
// casting a struct over the bytes. A ByteReader keeps a sticky `failed` flag
// once a read runs past its end, so a parser checks once per record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

inline int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}
inline float GetF32(const uint8_t* p) {
  return std::bit_cast<float>(static_cast<uint32_t>(GetI32(p)));
}

inline void PutI16(uint8_t* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}
inline void PutI32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
inline void PutF32(uint8_t* p, float v) {
  PutI32(p, static_cast<int32_t>(std::bit_cast<uint32_t>(v)));
}

// Values read from a file into `v` as raw little-endian bytes become values in
// place, and values become such bytes before they are written from `v`:
// nothing to do on a little-endian host.
inline void F32sFromLittleEndian(float* v, size_t n) {
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b[4];
      std::memcpy(b, v + i, 4);
      v[i] = GetF32(b);
    }
  }
}
inline void F32sToLittleEndian(float* v, size_t n) {
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b[4];
      PutF32(b, v[i]);
      std::memcpy(v + i, b, 4);
    }
  }
}

// Reads fields in order from a byte span.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  int16_t I16() { return Take(2) ? GetI16(data_ + pos_ - 2) : 0; }
  int32_t I32() { return Take(4) ? GetI32(data_ + pos_ - 4) : 0; }
  float F32() { return Take(4) ? GetF32(data_ + pos_ - 4) : 0.0f; }
  uint8_t U8() { return Take(1) ? data_[pos_ - 1] : 0; }
  // A fixed-width text field; the text ends at the first NUL.
  std::string Text(size_t width) {
    if (!Take(width)) return std::string();
    const char* p = reinterpret_cast<const char*>(data_ + pos_ - width);
    return std::string(p, strnlen(p, width));
  }
  void Skip(size_t n) { Take(n); }
  void Seek(size_t pos) {
    if (pos > size_) {
      failed = true;
      pos_ = size_;
      return;
    }
    pos_ = pos;
  }

  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }

  bool failed = false;

 private:
  bool Take(size_t n) {
    if (failed || n > size_ - pos_) {
      failed = true;
      pos_ = size_;
      return false;
    }
    pos_ += n;
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Appends fields in order to a byte buffer.
class ByteWriter {
 public:
  void I16(int16_t v) { PutI16(Grow(2), v); }
  void I32(int32_t v) { PutI32(Grow(4), v); }
  void F32(float v) { PutF32(Grow(4), v); }
  void U8(uint8_t v) { bytes.push_back(v); }
  // A fixed-width text field, cut to `width` and padded with NULs.
  void Text(std::string_view text, size_t width) {
    size_t n = text.size() < width ? text.size() : width;
    uint8_t* p = Grow(width);
    if (n > 0) std::memcpy(p, text.data(), n);
    if (width > n) std::memset(p + n, 0, width - n);
  }

  std::vector<uint8_t> bytes;

 private:
  // Extends the buffer by n bytes and returns where they start. Kept out of
  // line: inlined, it lets GCC 12 warn falsely about the writes that follow.
  [[gnu::noinline]] uint8_t* Grow(size_t n) {
    size_t at = bytes.size();
    bytes.resize(at + n);
    return bytes.data() + at;
  }
};
