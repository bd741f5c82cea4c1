// What the two fix banks (vector and macro) share: records read and written
// field by field, and the expression texts, which lie one after another from
// `textStart`, in the order of the fixes, each as long as its record says; a
// fix without text takes no room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/bytes.h"

// The adapters of a record's field list (a template over `io` that names each
// field once): FixFieldsIn reads each field into the record, FixFieldsOut
// writes it from the record.
struct FixFieldsIn {
  ByteReader& r;
  void I16(int16_t& v) { v = r.I16(); }
  void I32(int32_t& v) { v = r.I32(); }
  void Char(char& c) { c = static_cast<char>(r.U8()); }
  void Text(std::string& s, size_t width) { s = r.Text(width); }
  void Skip(size_t n) { r.Skip(n); }
};

struct FixFieldsOut {
  ByteWriter& w;
  void I16(int16_t v) { w.I16(v); }
  void I32(int32_t v) { w.I32(v); }
  void Char(char c) { w.U8(static_cast<uint8_t>(c)); }
  void Text(const std::string& s, size_t width) { w.Text(s, width); }
  void Skip(size_t n) { w.Text("", n); }
};

// Writes the records by `fields(out, record)`, each with its textLength and
// textOffset set from its text, then `gap` zero bytes, then the texts: the
// layout ReadFixTexts reads. A record has text when hasText is set or its
// text is not empty.
template <typename Record, typename Fields>
void WriteFixRecordsAndTexts(ByteWriter& w, const std::vector<Record>& records, size_t gap,
                             Fields fields) {
  auto hasText = [](const Record& f) { return f.hasText || !f.text.empty(); };
  FixFieldsOut out{w};
  int32_t textOffset = 0;
  for (Record f : records) {
    f.textLength = hasText(f) ? static_cast<int16_t>(f.text.size() + 1) : int16_t{0};
    f.textOffset = textOffset;
    fields(out, f);
    textOffset += f.textLength;
  }
  w.Text("", gap);
  for (const Record& f : records)
    if (hasText(f)) w.Text(f.text, f.text.size() + 1);
}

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
