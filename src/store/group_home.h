// GroupHome: the named groups of sectors that group fixes refer to, read
// from "groups.bin" in the working directory (created empty when absent).
//
// "groups.bin", little-endian, no padding:
//
//   OFFSET  SIZE   DESCRIPTION
//   0       2      number of groups g, int16 (at most 300)
//   2       4      endOffset, int32: first free byte after the last record
//                  (1206 in an empty file)
//   6       1200   300 offsets, int32: entry k is where group k's record
//                  starts; unused entries 0 (entry 0 holds 1206 when empty)
//
// Definition record, at its offset:
//
//   OFFSET  SIZE         DESCRIPTION
//   0       2            record length L, int16: the whole record
//   2       2            number of members n, int16 (at most 751)
//   4       2 * n        member sector numbers, int16, 1-based
//   4 + 2n  L - 4 - 2n   the group's name, zero-terminated (at most 21 characters)
//
// The records are read by one decoder, DecodeGroupRecords, for the program
// and for kivo-data alike. A header count of 0 makes the file the empty
// 1206-byte one again. A
// negative or oversized count, or a record that does not fit the file or the
// limits above, is reported; the groups before it stay loaded and the file is
// left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/data_bank.h"

constexpr int kMaxGroupDefns = 300;
constexpr int kMaxGroupSize = 751;
constexpr int kMaxGroupNameLength = 21;
constexpr int kGroupsHeaderSize = 6 + 4 * kMaxGroupDefns;
constexpr const char* kGroupsFile = "groups.bin";

struct GroupDefn {
  int32_t length = 0;
  int16_t size = 0;
  std::vector<int16_t> members;
  std::string name;
};

// A group as kivo-data writes it.
struct GroupDefinition {
  std::string name;
  std::vector<int16_t> members;
};

// The bytes of "groups.bin" for these groups (at most 300 of them).
std::vector<uint8_t> EncodeGroups(const std::vector<GroupDefinition>& groups);

// How decoding the definition records ended: all read, at a negative offset,
// at a record cut short by the end of the file, at a record outside the
// limits (*why says how).
enum class GroupsFault { kNone, kBadOffset, kCut, kDamaged };

// Decodes the records of the first `count` groups, at `offsets` in `bytes`
// (the whole file), into defns[0] on; stops at the first record that is not
// whole or valid. *loaded receives the number of groups decoded.
GroupsFault DecodeGroupRecords(const std::vector<uint8_t>& bytes, const int32_t* offsets, int count,
                               std::vector<GroupDefn>* defns, int* loaded, std::string* why);

// The names of the groups in the bytes of a "groups.bin", in order, as a run
// loads them (none from a file shorter than a count or counting none); false
// when a run would report the file as damaged.
bool DecodeGroupNames(const std::vector<uint8_t>& bytes, std::vector<std::string>* names);

class GroupHome {
 public:
  GroupHome() = default;
  GroupHome(const GroupHome&) = delete;
  GroupHome& operator=(const GroupHome&) = delete;

  // Reads `path` ("groups.bin"), or creates it empty when it is absent or
  // counts no groups. Problems are reported and never stop the run.
  void load(const std::string& path = kGroupsFile);
  // Reads / writes the count, the first free byte and the 300 offsets at
  // the start of the file. 0 or -1.
  int readHeader();
  int writeHeader();
  // The number of the loaded group named `name` (exact comparison), or -1.
  int find(const std::string& name) const;

  int16_t groupCount = 0;
  int32_t endOffset = 0;
  int32_t offsets[kMaxGroupDefns] = {};
  std::vector<GroupDefn> defns;
  int16_t loaded = 0;
  FilePtr file;

 private:
  void loadDefinitions(const std::string& path);
  void createEmpty(const std::string& path);
};

// The program-wide group definitions.
extern GroupHome GroupDefinitions;
