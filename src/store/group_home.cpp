/*
 * Loads the group definitions file into memory, finds groups by name, and encodes and decodes the
 * file's bytes. Loading reads the header first, then decodes the records its offsets point to; a
 * missing file, or one whose header counts no groups, is replaced by a new empty one. Loading and
 * the plain listing of names share one record decoder, which reports a fault to its caller instead
 * of printing it. Records before a faulty one stay usable in a loaded home, and lookups are
 * bounded by the number decoded.
 */
#include "store/group_home.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_program.h"
#include "store/bytes.h"
#include "store/file_io.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void Damaged(const std::string& path, const std::string& why) {
  printf(
      "%s: %s; the groups after it are not loaded. Make the file again with kivo-data groups "
      "compile.\n",
      path.c_str(), why.c_str());
}

}  // namespace

void GroupHome::load(const std::string& path) {
  groupCount = 0;
  loaded = 0;
  defns.clear();
  file.reset();
  if (Exists(path)) {
    file.reset(fopen(path.c_str(), "rb+"));
    if (!file) {
      printf("Can't open %s.\n", path.c_str());
      return;
    }
    // readHeader stores the count even when it reports failure, so the result is kept and the
    // count judged first.
    bool headerRead = readHeader() == 0;
    // The count later bounds the walk over `offsets`, which has kMaxGroupDefns places, so a larger
    // one must not get past this point.
    if (groupCount < 0 || groupCount > kMaxGroupDefns) {
      printf(
          "%s: its header counts %d groups, outside 0 to %d; no groups are loaded and the file "
          "is left as it is. Make it again with kivo-data groups compile.\n",
          path.c_str(), groupCount, kMaxGroupDefns);
      groupCount = 0;
      return;
    }
    if (groupCount > 0 && !headerRead) {
      printf("%s: its header is cut short; no groups are loaded and the file is left as it is.\n",
             path.c_str());
      groupCount = 0;
      return;
    }
    if (groupCount > 0) {
      loadDefinitions(path);
      return;
    }
    // Reached with a header count of 0. The handle is closed before createEmpty opens the same
    // path again and truncates it.
    file.reset();
  }
  createEmpty(path);
}

// `defns` must already have at least `count` places. Decoding stops at the first fault, with
// *loaded telling how many groups before it are complete. `why` is filled only for kDamaged; the
// other faults have fixed messages at the caller.
GroupsFault DecodeGroupRecords(const std::vector<uint8_t>& bytes, const int32_t* offsets, int count,
                               std::vector<GroupDefn>* defns, int* loaded, std::string* why) {
  *loaded = 0;
  for (int k = 0; k < count; ++k) {
    if (offsets[k] < 0) return GroupsFault::kBadOffset;
    ByteReader r(bytes);
    r.Seek(static_cast<size_t>(offsets[k]));
    const int16_t length = r.I16();
    const int16_t size = r.I16();
    if (r.failed) return GroupsFault::kCut;
    const std::string which = "group " + std::to_string(k + 1);
    // Checked before the resize below, where a negative size would turn into a huge unsigned one.
    if (size < 0 || size > kMaxGroupSize) {
      *why = which + " counts " + std::to_string(size) + " members, outside 0 to " +
             std::to_string(kMaxGroupSize);
      return GroupsFault::kDamaged;
    }
    // The name fills what the two leading words and the members leave of the record: length 13
    // with 2 members leaves 13 - 4 - 4 = 5 bytes, four letters and the terminating zero.
    const int nameArea = length - 4 - 2 * size;
    if (nameArea <= 0) {
      *why = which + " has a record length of " + std::to_string(length) +
             ", too short for its members and name";
      return GroupsFault::kDamaged;
    }
    // Filled apart and moved into its place after the last check, so a refused record leaves its
    // entry in the table untouched.
    GroupDefn g;
    g.members.resize(static_cast<size_t>(size));
    for (auto& m : g.members) m = r.I16();
    g.name = r.Text(static_cast<size_t>(nameArea));
    if (r.failed) return GroupsFault::kCut;
    if (g.name.size() > static_cast<size_t>(kMaxGroupNameLength)) {
      *why =
          which + " has a name of more than " + std::to_string(kMaxGroupNameLength) + " characters";
      return GroupsFault::kDamaged;
    }
    g.length = length;
    g.size = size;
    (*defns)[static_cast<size_t>(k)] = std::move(g);
    ++*loaded;
  }
  return GroupsFault::kNone;
}

// All or nothing: a fault in one record gives false and leaves `names` empty, unlike loading,
// which keeps the groups before the fault. A count of 0 succeeds without a look at the rest of the
// header.
bool DecodeGroupNames(const std::vector<uint8_t>& bytes, std::vector<std::string>* names) {
  names->clear();
  ByteReader r(bytes);
  const int16_t count = r.I16();
  if (count < 0 || count > kMaxGroupDefns) return false;
  if (count == 0) return true;
  // Steps over the end offset, which stands between the count and the offsets and is not needed
  // here.
  r.Skip(4);
  int32_t offsets[kMaxGroupDefns] = {};
  for (auto& o : offsets) o = r.I32();
  if (r.failed) return false;
  std::vector<GroupDefn> defns(static_cast<size_t>(count));
  int loaded = 0;
  std::string why;
  if (DecodeGroupRecords(bytes, offsets, count, &defns, &loaded, &why) != GroupsFault::kNone)
    return false;
  for (const GroupDefn& g : defns) names->push_back(g.name);
  return true;
}

std::vector<uint8_t> EncodeGroups(const std::vector<GroupDefinition>& groups) {
  ByteWriter records;
  std::vector<int32_t> offsets(kMaxGroupDefns, 0);
  size_t count = groups.size() < kMaxGroupDefns ? groups.size() : kMaxGroupDefns;
  for (size_t k = 0; k < count; ++k) {
    const GroupDefinition& g = groups[k];
    // Offsets count from the start of the file, not of the records. They hold only while
    // kGroupsHeaderSize equals what is written below: 2 + 4 bytes and 4 for each of the
    // kMaxGroupDefns offsets.
    offsets[k] = kGroupsHeaderSize + static_cast<int32_t>(records.bytes.size());
    // The length covers the whole record, itself included: 2 members and the name "food" make 4 +
    // 4 + 4 + 1 = 13, so the next group starts 13 bytes further on.
    records.I16(static_cast<int16_t>(4 + 2 * g.members.size() + g.name.size() + 1));
    records.I16(static_cast<int16_t>(g.members.size()));
    for (int16_t m : g.members) records.I16(m);
    records.Text(g.name, g.name.size() + 1);
  }
  int32_t end = kGroupsHeaderSize + static_cast<int32_t>(records.bytes.size());
  // The first unused place holds the end of the records; the places after it stay 0. A full table
  // has no room for this, and the end is then found only in its own header field.
  if (count < static_cast<size_t>(kMaxGroupDefns)) offsets[count] = end;
  ByteWriter w;
  w.I16(static_cast<int16_t>(count));
  w.I32(end);
  for (int32_t o : offsets) w.I32(o);
  w.bytes.insert(w.bytes.end(), records.bytes.begin(), records.bytes.end());
  return std::move(w.bytes);
}

void GroupHome::loadDefinitions(const std::string& path) {
  defns.assign(kMaxGroupDefns, GroupDefn());
  std::vector<uint8_t> bytes;
  if (!StoreReadAll(file.get(), &bytes)) {
    printf("Error reading group definition.\n");
    return;
  }
  int decoded = 0;
  std::string why;
  const GroupsFault fault = DecodeGroupRecords(bytes, offsets, groupCount, &defns, &decoded, &why);
  // Set whatever the fault, so that find can use the groups decoded before it.
  loaded = static_cast<int16_t>(decoded);
  switch (fault) {
    case GroupsFault::kNone:
      break;
    case GroupsFault::kBadOffset:
      printf("\r\nCannot fseek.\r\n");
      break;
    case GroupsFault::kCut:
      printf("Error reading group definition.\n");
      break;
    case GroupsFault::kDamaged:
      Damaged(path, why);
      break;
  }
}

void GroupHome::createEmpty(const std::string& path) {
  groupCount = 0;
  loaded = 0;
  std::memset(offsets, 0, sizeof offsets);
  endOffset = kGroupsHeaderSize;
  // The same header EncodeGroups writes for no groups: count 0, with the end and the first offset
  // both just past the header.
  offsets[0] = kGroupsHeaderSize;
  file.reset(fopen(path.c_str(), "wb+"));
  if (!file) {
    printf("Can't open %s.\n", path.c_str());
    return;
  }
  defns.assign(kMaxGroupDefns, GroupDefn());
  // writeHeader flushes, so a full disk shows up here, while the file can still be removed, and
  // not at a later close.
  if (writeHeader() == 0) return;
  // A cut header would be read as damaged by every later run.
  file.reset();
  std::remove(path.c_str());
  printf("Cannot write %s (a full disk or an I/O error); make room and run again.\n", path.c_str());
  ExitProgram(1);
}

int GroupHome::readHeader() {
  FILE* f = file.get();
  std::vector<uint8_t> bytes(kGroupsHeaderSize, 0);
  size_t got = 0;
  if (f != nullptr && fseek(f, 0, SEEK_SET) == 0) got = fread(bytes.data(), 1, bytes.size(), f);
  // The reader gets only the bytes that arrived, so a short file counts as cut instead of having
  // the buffer's zeros taken for offsets.
  ByteReader r(bytes.data(), got);
  groupCount = r.I16();
  endOffset = r.I32();
  int read = 0;
  for (int k = 0; k < kMaxGroupDefns; ++k) {
    offsets[k] = r.I32();
    if (!r.failed) ++read;
  }
  if (read < kMaxGroupDefns) {
    printf("Error reading header!  Help!\n");
    return -1;
  }
  return 0;
}

int GroupHome::writeHeader() {
  FILE* f = file.get();
  // Fields must go out in the order readHeader takes them: count, end, offsets.
  ByteWriter w;
  w.I16(groupCount);
  w.I32(endOffset);
  for (int32_t o : offsets) w.I32(o);
  if (f == nullptr || !StoreSeek(f, 0) ||
      StoreWrite(f, w.bytes.data(), w.bytes.size()) != w.bytes.size() || !StoreFlush(f)) {
    printf("Error writing header!  Help!\n");
    return -1;
  }
  return 0;
}

// Compares names exactly, case included, and returns the zero-based place of the first match, so
// of two groups with the same name the later one is not found. Places from `loaded` on are empty
// definitions and are not searched.
int GroupHome::find(const std::string& name) const {
  for (int k = 0; k < loaded && k < static_cast<int>(defns.size()); ++k) {
    if (defns[static_cast<size_t>(k)].name == name) return k;
  }
  return -1;
}
