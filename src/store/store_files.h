// The names a store's copies go by and the file operations that put them in
// place safely: every finished file is synced before it is renamed over its
// target, and the folder after, so that a crash leaves either the old or the
// new file, never a torn one.
//
// Stores are never written in place: a run works on a working copy and puts
// it in place by rename, and the data tool writes a new file and renames it.
// So a hard link to a store is a true snapshot of it.
#pragma once

#include <cstdint>
#include <string>

// The hash of a file's bytes, by the hash runs record (kRunRecordHash), and
// their number.
struct FileDigest {
  std::string hex;  // lower-case hex digits
  uint64_t size = 0;
};

// The data before a folder's first run: S + ".orig".
std::string OriginalName(const std::string& store);
// The data before the folder's last run: S + ".bak".
std::string BackupName(const std::string& store);
// The copy a run writes: S + ".work-PID".
std::string WorkingName(const std::string& store);
// The name a file is written under before it is renamed to `target`:
// target + ".tmp-PID".
std::string TempNameFor(const std::string& target);

// Copies `from` to `to` (made anew, with the permissions of `from`; a file
// of that name is removed first) and syncs it; with `hashOfCopy`, also the
// hash of the bytes copied, computed while copying. On failure `to` is removed and *err names
// the file and the reason.
bool CopyFileSynced(const std::string& from, const std::string& to, std::string* err,
                    FileDigest* hashOfCopy = nullptr);

// fsync of a file, and of the folder that holds `path` (which makes a rename
// or a new name in it durable).
bool SyncFile(const std::string& path, std::string* err);
bool SyncFolderOf(const std::string& path, std::string* err);

// Syncs `from`, renames it onto `target` and syncs the folder.
bool PutInPlace(const std::string& from, const std::string& target, std::string* err);

// Makes `keep` a copy of `file` without touching `file`: a hard link under a
// temporary name renamed onto `keep`, or a synced copy where links are not
// possible.
bool KeepAs(const std::string& file, const std::string& keep, std::string* err);

// Keeps `store` as OriginalName(store) unless that exists already (or the
// store does not exist), so the data before a folder's first run stay.
bool KeepOriginalOnce(const std::string& store, std::string* err);
