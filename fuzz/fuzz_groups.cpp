// Loads a "groups.bin" made of the fuzz input and looks its groups up.
//
// Input: the file. Seeds are files written by tools/images/groups_writer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/group_home.h"

namespace {

char scratch[] = "/tmp/fuzz_groups_XXXXXX";

void RemoveScratch() {
  std::filesystem::remove_all(scratch);
}

std::string Path() {
  static std::string path = [] {
    if (mkdtemp(scratch) == nullptr) abort();
    atexit(RemoveScratch);
    return std::string(scratch) + "/groups.bin";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(Path().c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) fwrite(data, 1, size, f);
  fclose(f);
  FILE* sink = freopen("/dev/null", "w", stdout);
  (void)sink;
  GroupHome groups;
  groups.load(Path());
  long members = 0;
  for (int k = 0; k < groups.loaded; ++k) {
    const GroupDefn& g = groups.defns[static_cast<size_t>(k)];
    if (groups.find(g.name) < 0 || static_cast<size_t>(g.size) != g.members.size()) abort();
    for (int16_t m : g.members) members += m;
  }
  (void)members;
  return 0;
}
