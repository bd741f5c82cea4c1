#include "base/fixed_text.h"

#include <charconv>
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

char* PutText(char* out, char* end, const char* text, std::size_t n) {
  if (out == nullptr || static_cast<std::size_t>(end - out) < n) return nullptr;
  std::memcpy(out, text, n);
  return out + n;
}
