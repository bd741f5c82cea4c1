#include "driver/store_backup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/support.h"
#include "store/vam_file.h"

namespace {

// Copies `from` to `to`; false with errno's text in *err.
bool CopyFile(const std::string& from, const std::string& to, std::string* err) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) {
    *err = std::strerror(errno);
    return false;
  }
  FILE* out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) {
    *err = std::strerror(errno);
    std::fclose(in);
    return false;
  }
  char chunk[1 << 16];
  size_t got;
  bool ok = true;
  while (ok && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    ok = std::fwrite(chunk, 1, got, out) == got;
  }
  ok = ok && std::ferror(in) == 0;
  if (!ok) *err = std::strerror(errno != 0 ? errno : EIO);
  std::fclose(in);
  if (std::fclose(out) != 0 && ok) {
    *err = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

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

int BackUpFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const std::string backup = file + ".bak";
    const std::string partial = backup + ".partial";
    std::string err;
    if (!CopyFile(file, partial, &err) || std::rename(partial.c_str(), backup.c_str()) != 0) {
      if (err.empty()) err = std::strerror(errno);
      std::remove(partial.c_str());
      std::printf(
          "Cannot keep the previous %s as %s: %s.\nThe run stops before writing anything; make "
          "room for the copy, or run with --no-backup.\n",
          file.c_str(), backup.c_str(), err.c_str());
      return -1;
    }
  }
  return 0;
}
