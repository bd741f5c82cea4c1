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

// Reads n bytes at the file's current position.
bool ReadBytes(FILE* f, size_t n, std::vector<uint8_t>* bytes) {
  bytes->assign(n, 0);
  return n == 0 || fread(bytes->data(), 1, n, f) == n;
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
    bool headerRead = readHeader() == 0;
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
    file.reset();
  }
  createEmpty(path);
}

void GroupHome::loadDefinitions(const std::string& path) {
  defns.assign(kMaxGroupDefns, GroupDefn());
  FILE* f = file.get();
  std::vector<uint8_t> bytes;
  for (int k = 0; k < groupCount; ++k) {
    if (offsets[k] < 0 || fseek(f, offsets[k], SEEK_SET) != 0) {
      printf("\r\nCannot fseek.\r\n");
      return;
    }
    if (!ReadBytes(f, 4, &bytes)) {
      printf("Error reading group definition.\n");
      return;
    }
    int16_t length = GetI16(bytes.data());
    int16_t size = GetI16(bytes.data() + 2);
    std::string which = "group " + std::to_string(k + 1);
    if (size < 0 || size > kMaxGroupSize) {
      Damaged(path, which + " counts " + std::to_string(size) + " members, outside 0 to " +
                        std::to_string(kMaxGroupSize));
      return;
    }
    int nameArea = length - 4 - 2 * size;
    if (nameArea <= 0) {
      Damaged(path, which + " has a record length of " + std::to_string(length) +
                        ", too short for its members and name");
      return;
    }
    if (!ReadBytes(f, 2 * static_cast<size_t>(size), &bytes)) {
      printf("Error reading group definition.\n");
      return;
    }
    GroupDefn& g = defns[static_cast<size_t>(k)];
    g.members.resize(static_cast<size_t>(size));
    for (int m = 0; m < size; ++m) g.members[static_cast<size_t>(m)] = GetI16(bytes.data() + 2 * m);
    if (!ReadBytes(f, static_cast<size_t>(nameArea), &bytes)) {
      g = GroupDefn();
      printf("Error reading group definition.\n");
      return;
    }
    const char* name = reinterpret_cast<const char*>(bytes.data());
    size_t nameLength = strnlen(name, static_cast<size_t>(nameArea));
    if (nameLength > static_cast<size_t>(kMaxGroupNameLength)) {
      g = GroupDefn();
      Damaged(path, which + " has a name of more than " + std::to_string(kMaxGroupNameLength) +
                        " characters");
      return;
    }
    g.length = length;
    g.size = size;
    g.name.assign(name, nameLength);
    ++loaded;
  }
}

void GroupHome::createEmpty(const std::string& path) {
  groupCount = 0;
  loaded = 0;
  std::memset(offsets, 0, sizeof offsets);
  endOffset = kGroupsHeaderSize;
  offsets[0] = kGroupsHeaderSize;
  file.reset(fopen(path.c_str(), "wb+"));
  if (!file) {
    printf("Can't open %s.\n", path.c_str());
    return;
  }
  defns.assign(kMaxGroupDefns, GroupDefn());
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

int GroupHome::find(const std::string& name) const {
  for (int k = 0; k < loaded && k < static_cast<int>(defns.size()); ++k) {
    if (defns[static_cast<size_t>(k)].name == name) return k;
  }
  return -1;
}
