// Writes the group definitions file "groups.bin".
//
// OFFSET  SIZE  DESCRIPTION
// 0       2     number of groups g, 16-bit
// 2       4     first free byte after the last definition record (1206 when empty)
// 6       1200  300 offsets, 32-bit: entry k is where group k's record starts; the entry
//               after the last group holds the first free byte, the rest are 0
// 1206    ...   definition records, group 0 first:
//   0     2     record length L in bytes, the whole record
//   2     2     number of members n
//   4     2*n   member sector numbers (1-based)
//   4+2n  L-4-2n  the group's name, zero-terminated
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxGroups = 300;
constexpr int kMaxGroupMembers = 751;
constexpr size_t kMaxGroupName = 21;

struct GroupDefinition {
  std::string name;
  std::vector<int16_t> members;
};

// The bytes of "groups.bin" for these groups (at most 300 of them).
std::vector<uint8_t> EncodeGroups(const std::vector<GroupDefinition>& groups);

// The names of the groups in the bytes of a "groups.bin", in order; false
// when the bytes are not such a file (cut short, counts or offsets outside).
bool DecodeGroupNames(const std::vector<uint8_t>& bytes, std::vector<std::string>* names);
