// The expression texts of a fix bank (vector or macro): they lie one after
// another from `textStart`, in the order of the fixes, each as long as its
// record says; a fix without text takes no room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/bytes.h"

// Reads the text of each of the first `count` records (which have
// textLength, textOffset, text and hasText) from the bytes `r` reads, whose
// length is `size`. False, with `*why` ending in `suffix`, when a text runs
// past the end.
template <typename Record>
bool ReadFixTexts(ByteReader& r, size_t size, size_t textStart, std::vector<Record>& records,
                  int count, const std::string& suffix, std::string* why) {
  int64_t offset = 0;
  for (int k = 0; k < count; ++k) {
    Record& f = records[static_cast<size_t>(k)];
    if (f.textLength <= 0) continue;
    f.textOffset = static_cast<int32_t>(offset);
    offset += f.textLength;
    size_t at = textStart + static_cast<size_t>(f.textOffset);
    if (at + static_cast<size_t>(f.textLength) > size) {
      *why = "the text of fix " + std::to_string(k + 1) + " runs past the end of the file" + suffix;
      return false;
    }
    r.Seek(at);
    f.text = r.Text(static_cast<size_t>(f.textLength));
    f.hasText = true;
  }
  return true;
}
