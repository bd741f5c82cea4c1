/*
 * Encodes groups into a file image and reads just the names back. Encoding collects the records in
 * a buffer first, since the header in front of them needs their offsets. Decoding goes from count
 * to offset to record and checks each value before using it to address the bytes.
 */
#include "images/groups_writer.h"

#include <cstring>

#include "store/bytes.h"

std::vector<uint8_t> EncodeGroups(const std::vector<GroupDefinition>& groups) {
  constexpr int32_t kHeaderSize = 6 + 4 * kMaxGroups;
  ByteWriter records;
  std::vector<int32_t> offsets(kMaxGroups, 0);
  size_t count = groups.size() < kMaxGroups ? groups.size() : kMaxGroups;
  for (size_t k = 0; k < count; ++k) {
    const GroupDefinition& g = groups[k];
    offsets[k] = kHeaderSize + static_cast<int32_t>(records.bytes.size());
    records.I16(static_cast<int16_t>(4 + 2 * g.members.size() + g.name.size() + 1));
    records.I16(static_cast<int16_t>(g.members.size()));
    for (int16_t m : g.members) records.I16(m);
    records.Text(g.name, g.name.size() + 1);
  }
  int32_t end = kHeaderSize + static_cast<int32_t>(records.bytes.size());
  // With all 300 groups in use no entry is left for the end, which then stands only in the header
  // field written below.
  if (count < static_cast<size_t>(kMaxGroups)) offsets[count] = end;
  ByteWriter w;
  w.I16(static_cast<int16_t>(count));
  w.I32(end);
  for (int32_t o : offsets) w.I32(o);
  w.bytes.insert(w.bytes.end(), records.bytes.begin(), records.bytes.end());
  return w.bytes;
}

bool DecodeGroupNames(const std::vector<uint8_t>& bytes, std::vector<std::string>* names) {
  // After a failure further down, the names read so far remain in the list.
  names->clear();
  constexpr size_t kHeaderSize = 6 + 4 * kMaxGroups;
  if (bytes.size() < kHeaderSize) return false;
  const int count = GetI16(bytes.data());
  if (count < 0 || count > kMaxGroups) return false;
  for (int k = 0; k < count; ++k) {
    const int32_t at = GetI32(bytes.data() + 6 + 4 * k);
    if (at < static_cast<int32_t>(kHeaderSize) || static_cast<size_t>(at) + 4 > bytes.size())
      return false;
    const int16_t length16 = GetI16(bytes.data() + at);
    const int16_t members = GetI16(bytes.data() + at + 2);
    // Negative values must be refused before the casts to size_t, which would make them huge.
    if (length16 < 4 || members < 0) return false;
    const size_t length = static_cast<size_t>(length16);
    const size_t name = static_cast<size_t>(at) + 4 + 2 * static_cast<size_t>(members);
    // The name must start inside its record, so strnlen has at least one byte to read and stops at
    // the record's end if no zero comes.
    if (static_cast<size_t>(at) + length > bytes.size() || name >= static_cast<size_t>(at) + length)
      return false;
    const uint8_t* text = bytes.data() + name;
    names->emplace_back(
        reinterpret_cast<const char*>(text),
        strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(at) + length - name));
  }
  return true;
}
