// Opens a vector fix bank made of the fuzz input against a small VAM file,
// resolves its groups and reads every fix's text, start year and values.
//
// Input: the ".fin" file. Seeds are banks written by store/fix_bank.cpp.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "images/vam_writer.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "store/vam_file.h"

namespace {

char scratch[] = "/tmp/fuzz_fix_bank_XXXXXX";

void RemoveScratch() {
  std::filesystem::remove_all(scratch);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) fwrite(data, 1, size, f);
  fclose(f);
}

// The VAM file (pce, im and fix over 2000..2003) and a groups file, once.
std::string Folder() {
  static std::string dir = [] {
    if (mkdtemp(scratch) == nullptr) abort();
    atexit(RemoveScratch);
    std::string d = scratch;
    VamLayout layout;
    layout.firstYear = 2000;
    layout.lastYear = 2003;
    layout.entries = {{"pce", 4, 1, 0, 'v', -1, "", ""},
                      {"im", 4, 1, 0, 'v', -1, "", ""},
                      {"fix", 6, 1, 0, 'v', -1, "", ""}};
    std::string err;
    std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy(), 1.0f);
    if (!WriteVamFile(d + "/hist.vam", layout, records, &err)) abort();
    std::vector<uint8_t> groups = EncodeGroups({{"goods", {1, 2}}, {"all", {1, 2, 3, 4}}});
    WriteFile(d + "/groups.bin", groups.data(), groups.size());
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Folder();
  WriteFile(dir + "/fixes.fin", data, size);
  ScopedConsole console;
  FILE* sink = freopen("/dev/null", "w", stdout);
  (void)sink;
  VamFile vam;
  if (vam.open(dir + "/hist", 0) != 0) abort();
  FixBank bank;
  bank.open(dir + "/fixes", vam);
  GroupHome groups;
  groups.load(dir + "/groups.bin");
  bank.resolveGroups(groups);
  for (int d = 0; d < vam.nvecs; ++d) {
    for (int i = bank.head(d); i >= 0; i = bank.fixes[static_cast<size_t>(i)].next) {
      const char* text = bank.fixText(i);
      if (text != nullptr && strlen(text) > 0) (void)text[0];
      float v = 0;
      bank.fixValueIn(i, bank.startYear(i), &v);
      FixBank::hasOption(bank.fixes[static_cast<size_t>(i)], 's');
    }
  }
  for (int i = -1; i <= bank.count; ++i) bank.fixText(i);
  return 0;
}
