/*
 * Reads whole files, answers questions about paths, and writes sets of output files through
 * temporary names. Both ReadWholeFile forms share one template, and the MayReplaceOutput form that
 * takes a start text hands a test on the file's head to the general one. PendingFiles works in two
 * steps: Add queues a target with its bytes or its writing function and touches no file, then
 * Commit writes the temporary files and afterwards renames them.
 */
#include "formats/file_util.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/file_io.h"
#include "store/store_files.h"

std::string Located(std::string_view file, int line, int column, std::string_view message) {
  std::string s(file);
  s += ':';
  s += std::to_string(line);
  s += ':';
  s += std::to_string(column);
  s += ": ";
  s += message;
  return s;
}

namespace {

// Works for std::string and for a byte vector, as both have the same clear, reserve and insert. A
// failed open leaves *out as it was; a read error leaves the part already read in it.
template <typename Buffer>
bool ReadInto(const std::string& path, Buffer* out, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *err = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  out->clear();
  // Room for the whole file at once: growing by doubling would need up to
  // three times its size for a moment.
  struct stat st;
  // The size only sets the room reserved. The loop below reads until fread gives 0, so a pipe or a
  // file that grows meanwhile is still read to its end.
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out->reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *err = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* text, std::string* err) {
  return ReadInto(path, text, err);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* err) {
  return ReadInto(path, bytes, err);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool MayReplaceOutput(
    const std::string& path,
    const std::function<bool(const std::vector<uint8_t>& head, uint64_t size)>& earlier,
    std::string_view what, std::string_view option, std::string* err) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  // The start of the file tells its kind; a large earlier output is not read
  // whole. Only a regular file is opened: opening a FIFO would wait for a writer.
  std::vector<uint8_t> head(kOutputHead);
  FILE* f = S_ISREG(st.st_mode) ? std::fopen(path.c_str(), "rb") : nullptr;
  // fstat asks the opened file itself, since the path may have come to name another file after the
  // stat above. st then holds the size that `earlier` is given.
  bool read = f != nullptr && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  if (read) head.resize(std::fread(head.data(), 1, head.size(), f));
  if (f != nullptr) std::fclose(f);
  // An empty file is accepted without asking `earlier`. A folder, a FIFO or a file that cannot be
  // opened leaves `read` false and is refused.
  if (read && (st.st_size == 0 || earlier(head, static_cast<uint64_t>(st.st_size)))) return true;
  *err = path + " is there and is not " + std::string(what) +
         "; it is left as it is: give a new file to " + std::string(option);
  return false;
}

bool MayReplaceOutput(const std::string& path, std::string_view start, std::string_view what,
                      std::string_view option, std::string* err) {
  auto begins = [start](const std::vector<uint8_t>& head, uint64_t) {
    // The lengths are compared first, so that std::equal does not run past a head shorter than
    // `start`.
    return head.size() >= start.size() && std::equal(start.begin(), start.end(), head.begin());
  };
  return MayReplaceOutput(path, begins, what, option, err);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PendingFiles::~PendingFiles() {
  RemoveTemps();
}

void PendingFiles::Add(std::string path, std::vector<uint8_t> bytes) {
  // The process id keeps two running programs apart, and the place in the queue keeps two entries
  // for one path apart. The name must be built before `path` is moved from.
  std::string temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(files_.size());
  files_.push_back({std::move(path), std::move(temp), std::move(bytes), nullptr});
}

void PendingFiles::Add(std::string path, std::function<bool(FILE* out)> write) {
  std::string temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(files_.size());
  files_.push_back({std::move(path), std::move(temp), {}, std::move(write)});
}

bool PendingFiles::Commit(std::string* err) {
  for (const File& f : files_) {
    FILE* out = std::fopen(f.temp.c_str(), "wb");
    if (!out) {
      *err = "cannot create " + f.path + ": " + std::strerror(errno);
      RemoveTemps();
      return false;
    }
    // Synced before the rename, so that after a crash the target is either
    // the old file or the whole new one.
    bool ok = (f.write ? f.write(out)
                       : StoreWrite(out, f.bytes.data(), f.bytes.size()) == f.bytes.size()) &&
              StoreFlush(out) && fsync(fileno(out)) == 0;
    // Saved before fclose, which may change errno. A failing fclose counts as a failed write too.
    int reason = errno;
    if (std::fclose(out) != 0) {
      ok = false;
      reason = errno;
    }
    if (!ok) {
      *err = "cannot write " + f.path + ": " + std::strerror(reason);
      RemoveTemps();
      return false;
    }
  }
  for (File& f : files_) {
    if (!PutInPlace(f.temp, f.path, err)) {
      RemoveTemps();
      return false;
    }
    // An empty name marks a file already in place: if a later rename fails, RemoveTemps passes
    // over it.
    f.temp.clear();
  }
  files_.clear();
  return true;
}

void PendingFiles::RemoveTemps() {
  for (const File& f : files_)
    if (!f.temp.empty()) std::remove(f.temp.c_str());
  files_.clear();
}

std::string OwnPath() {
  char path[PATH_MAX];
  // readlink adds no ending zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<size_t>(n));
}

std::string KivoBesideUs() {
  const std::string self = OwnPath();
  // The folder keeps its slash: /opt/bin/kivo-data gives /opt/bin/, and the loop tries
  // /opt/bin/kivo, then /opt/bin/../kivo.
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  for (const char* candidate : {"kivo", "../kivo"})
    if (access((dir + candidate).c_str(), X_OK) == 0) return dir + candidate;
  return "";
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

std::string FullPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return AbsolutePath(path);
  return resolved;
}
