/*
 * Lists the files behind a run's stores, each name once and only if readable, starting with the
 * VAM file.
 */
#include "driver/store_backup.h"

#include "base/support.h"
#include "store/vam_file.h"

std::vector<std::string> StoreFiles(const VamFile& vam, const std::string& macroBankName) {
  std::vector<std::string> files;
  auto add = [&](const std::string& name) {
    for (const std::string& f : files) {
      if (f == name) return;
    }
    if (FileReadable(name)) files.push_back(name);
  };
  add(vam.fileName);
  for (int i = 0; i < vam.nvecs; ++i) {
    int k = vam.lags[i];
    // For a 'p' entry, lags holds an index into packedNames; one outside the list is skipped here
    // and reported by CheckVamFile.
    if (vam.types[i] == 'p' && k >= 0 && k < static_cast<int>(vam.packedNames.size())) {
      add(vam.packedNames[k]);
    }
  }
  if (macroBankName != "none") {
    add(macroBankName + ".bnk");
    add(macroBankName + ".ind");
  }
  return files;
}
