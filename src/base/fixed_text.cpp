#include "base/fixed_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// Moves the `n` characters at `out` right by the padding that brings them to
// `width`, filling the gap with spaces.
char* PadLeft(char* out, char* end, char* last, int width) {
  const std::ptrdiff_t n = last - out;
  if (n >= width) return last;
  const std::ptrdiff_t pad = width - n;
  if (end - out < width) return nullptr;
  std::memmove(out + pad, out, static_cast<std::size_t>(n));
  std::memset(out, ' ', static_cast<std::size_t>(pad));
  return out + width;
}

}  // namespace

char* PutInt(char* out, char* end, int value, int width) {
  if (out == nullptr) return nullptr;
  std::to_chars_result r = std::to_chars(out, end, value);
  if (r.ec != std::errc()) return nullptr;
  return PadLeft(out, end, r.ptr, width);
}

char* PutFixed(char* out, char* end, double value, int width, int precision) {
  if (out == nullptr) return nullptr;
  std::to_chars_result r = std::to_chars(out, end, value, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return nullptr;
  return PadLeft(out, end, r.ptr, width);
}

char* PutFixed(char* out, char* end, float value, int width, int precision) {
  // A float times 10, 100 or 1000 is exact in a double (24 + 10 bits), so that
  // rounding it to an integer, to nearest with ties to even, rounds the exact
  // value as printf does.
  static constexpr uint64_t kScale[] = {1, 10, 100, 1000};
  if (out == nullptr) return nullptr;
  if (precision < 1 || precision > 3 || !std::isfinite(value) || std::fabs(value) >= 1e15f)
    return PutFixed(out, end, static_cast<double>(value), width, precision);
  const uint64_t scale = kScale[precision];
  const double scaled = std::nearbyint(std::fabs(static_cast<double>(value)) * scale);
  const uint64_t units = static_cast<uint64_t>(scaled);
  char digits[32];
  char* p = digits;
  if (std::signbit(value)) *p++ = '-';  // -0.00 for a negative value that rounds to 0
  p = std::to_chars(p, digits + sizeof digits, units / scale).ptr;
  *p++ = '.';
  for (uint64_t rest = units % scale, unit = scale / 10; unit > 0; unit /= 10) {
    *p++ = static_cast<char>('0' + rest / unit);
    rest %= unit;
  }
  char* last = PutText(out, end, digits, static_cast<std::size_t>(p - digits));
  return last ? PadLeft(out, end, last, width) : nullptr;
}

char* PutText(char* out, char* end, const char* text, std::size_t n) {
  if (out == nullptr || static_cast<std::size_t>(end - out) < n) return nullptr;
  std::memcpy(out, text, n);
  return out + n;
}
