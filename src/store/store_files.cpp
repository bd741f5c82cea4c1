/*
 * Copies, syncs and renames files so that a name on disk passes from one complete file to the
 * next. CopyFileSynced makes a durable copy, PutInPlace swaps a finished file onto its target, and
 * KeepAs gives a file a second name by hard link, with CopyFileSynced as its fallback;
 * KeepOriginalOnce calls KeepAs just while no original is kept. No state is shared: the outcome is
 * the returned bool, and *err is written on failure alone. Temporary names sit beside their
 * target, since a rename cannot cross file systems.
 */
#include "store/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/file_hash.h"
#include "store/file_io.h"

namespace {

std::string Reason(int code) {
  // A stream call can fail without setting errno; code 0 would then read as a success, so EIO
  // stands in for it.
  return std::strerror(code != 0 ? code : EIO);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat rather than stat, so a symbolic link counts as present even when what it points to is
  // gone.
  return lstat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/a.vam" gives "/" and "data/a.vam" gives "data"; without the case for slash 0 the root would
  // come out as an empty name, which open refuses.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// fsync of an open descriptor; EINTR retried.
bool SyncFd(int fd) {
  int rc;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

std::string OriginalName(const std::string& store) {
  return store + ".orig";
}

std::string BackupName(const std::string& store) {
  return store + ".bak";
}

std::string WorkingName(const std::string& store) {
  return store + ".work-" + std::to_string(getpid());
}

std::string TempNameFor(const std::string& target) {
  return target + ".tmp-" + std::to_string(getpid());
}

bool CopyFileSynced(const std::string& from, const std::string& to, std::string* err,
                    FileDigest* hashOfCopy) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) {
    *err = "cannot open " + from + ": " + Reason(errno);
    return false;
  }
  struct stat st;
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  mode_t mode = fstat(fileno(in), &st) == 0 ? (st.st_mode & 07777) : 0644;
  // A new file, never a truncated old one: `to` might share its data with a
  // kept copy through a hard link.
  std::remove(to.c_str());
  FILE* out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) {
    *err = "cannot create " + to + ": " + Reason(errno);
    std::fclose(in);
    return false;
  }
  // The copy reads as its original does (and fopen's mode is cut by the umask).
  fchmod(fileno(out), mode);
  std::vector<char> chunk(1 << 20);
  FileHasher hash(kRunRecordHash);
  uint64_t size = 0;
  bool ok = true;
  size_t got;
  while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
    if (StoreWrite(out, chunk.data(), got) != got) {
      *err = "cannot write " + to + ": " + Reason(errno);
      ok = false;
      break;
    }
    if (hashOfCopy != nullptr) hash.Update(chunk.data(), got);
    size += got;
  }
  // fread returns 0 at the end of the file and on an error alike, so the loop ending does not
  // prove that everything was copied.
  if (ok && std::ferror(in) != 0) {
    *err = "cannot read " + from + ": " + Reason(errno);
    ok = false;
  }
  std::fclose(in);
  // fsync covers just what has left the stream's buffer, so the flush has to come first.
  if (ok && !(StoreFlush(out) && SyncFd(fileno(out)))) {
    *err = "cannot write " + to + ": " + Reason(errno);
    ok = false;
  }
  // fclose stands before the test of ok so that the stream is closed on every path, while an
  // earlier message in *err is kept.
  if (std::fclose(out) != 0 && ok) {
    *err = "cannot write " + to + ": " + Reason(errno);
    ok = false;
  }
  if (!ok) {
    std::remove(to.c_str());
    return false;
  }
  if (hashOfCopy != nullptr) {
    hashOfCopy->hex = hash.HexDigest();
    hashOfCopy->size = size;
  }
  return true;
}

bool SyncFile(const std::string& path, std::string* err) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot open " + path + ": " + Reason(errno);
    return false;
  }
  bool ok = SyncFd(fd);
  // The message is built before close, which may change errno.
  if (!ok) *err = "cannot write " + path + " to the disk: " + Reason(errno);
  close(fd);
  return ok;
}

bool SyncFolderOf(const std::string& path, std::string* err) {
  const std::string folder = FolderOf(path);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot open the folder " + folder + ": " + Reason(errno);
    return false;
  }
  // Some file systems cannot sync a folder; that is no failure of ours.
  bool ok = SyncFd(fd) || errno == EINVAL || errno == ENOTSUP;
  if (!ok) *err = "cannot write the folder " + folder + " to the disk: " + Reason(errno);
  close(fd);
  return ok;
}

bool PutInPlace(const std::string& from, const std::string& target, std::string* err) {
  // The data must reach the disk before the name does: after a crash the target could otherwise
  // name a file with missing contents.
  if (!SyncFile(from, err)) return false;
  if (std::rename(from.c_str(), target.c_str()) != 0) {
    *err = "cannot rename " + from + " to " + target + ": " + Reason(errno);
    return false;
  }
  // A failure here comes after the rename, so false does not mean that the target still holds the
  // old file.
  return SyncFolderOf(target, err);
}

bool KeepAs(const std::string& file, const std::string& keep, std::string* err) {
  const std::string temp = TempNameFor(keep);
  std::remove(temp.c_str());  // a leftover of an earlier process of this id
  // link refuses a name that exists, so it cannot replace `keep` itself; the temporary name and
  // the rename can, and `keep` is never absent in between.
  if (link(file.c_str(), temp.c_str()) != 0) {
    int reason = errno;
    if (reason == ENOENT) {
      *err = "cannot open " + file + ": " + Reason(reason);
      return false;
    }
    // No links here (another file system, or one without them): a copy.
    if (!CopyFileSynced(file, temp, err)) return false;
  }
  if (std::rename(temp.c_str(), keep.c_str()) != 0) {
    *err = "cannot rename " + temp + " to " + keep + ": " + Reason(errno);
    std::remove(temp.c_str());
    return false;
  }
  // When `keep` was a link to `file` already, the rename did nothing.
  std::remove(temp.c_str());
  return SyncFolderOf(keep, err);
}

bool KeepOriginalOnce(const std::string& store, std::string* err) {
  const std::string original = OriginalName(store);
  // The first original wins, and a store that does not exist yet has nothing to keep; both count
  // as success.
  if (Exists(original) || !Exists(store)) return true;
  return KeepAs(store, original, err);
}
