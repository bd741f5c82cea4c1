/*
 * Encodes group definitions into one byte image; the records are built in their own buffer first,
 * because the header in front of them holds their offsets and the end position.
 */
#include "groups_writer.h"

#include "store/bytes.h"

std::vector<uint8_t> EncodeGroups(const std::vector<GroupDefinition>& groups) {
  constexpr int32_t kHeaderSize = 6 + 4 * kMaxGroups;
  ByteWriter records;
  std::vector<int32_t> offsets(kMaxGroups, 0);
  size_t count = groups.size() < kMaxGroups ? groups.size() : kMaxGroups;
  for (size_t k = 0; k < count; ++k) {
    const GroupDefinition& g = groups[k];
    offsets[k] = kHeaderSize + static_cast<int32_t>(records.bytes.size());
    // The length covers the two leading words, the members and the name's zero: "all" with members
    // 1 and 2 gives 4 + 4 + 3 + 1 = 12.
    records.I16(static_cast<int16_t>(4 + 2 * g.members.size() + g.name.size() + 1));
    records.I16(static_cast<int16_t>(g.members.size()));
    for (int16_t m : g.members) records.I16(m);
    records.Text(g.name, g.name.size() + 1);
  }
  int32_t end = kHeaderSize + static_cast<int32_t>(records.bytes.size());
  if (count < static_cast<size_t>(kMaxGroups)) offsets[count] = end;
  ByteWriter w;
  w.I16(static_cast<int16_t>(count));
  w.I32(end);
  for (int32_t o : offsets) w.I32(o);
  w.bytes.insert(w.bytes.end(), records.bytes.begin(), records.bytes.end());
  return w.bytes;
}
