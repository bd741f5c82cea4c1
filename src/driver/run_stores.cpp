#include "driver/run_stores.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_redirect.h"
#include "base/interrupts.h"
#include "base/run_options.h"
#include "base/run_settings.h"
#include "base/support.h"
#include "driver/run_record.h"
#include "store/store_lock.h"
#include "store/vam_file.h"

namespace {

std::vector<RunStore> stores;
StoreLocks locks;
std::string outFolder;
std::vector<std::string> madeAtStartUp;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `dir` holds nothing but what a run that stopped at start-up leaves:
// lock files and working copies.
bool FolderIsEmpty(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
    if (name != "." && name != ".." && !lock && name.find(".work-") == std::string::npos) {
      empty = false;
    }
  }
  closedir(d);
  return empty;
}

// Removes the working copies of `target` that a run which died before its
// record named them left (its start-up was cut short). With the store's lock
// held, no other run is writing one.
void RemoveDeadWorkingCopies(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string prefix = BaseName(target) + ".work-";
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  std::vector<std::string> dead;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
      dead.push_back(folder + "/" + e->d_name);
    }
  }
  closedir(d);
  for (const std::string& f : dead) std::remove(f.c_str());
}

// Whether `dir` may receive the run: absent (then made), empty, or holding
// what an earlier --out run of this configuration left there.
bool OutFolderUsable(const std::string& dir, std::string* err) {
  if (!IsFolder(dir)) {
    if (mkdir(dir.c_str(), 0777) == 0) return true;
    *err = "Cannot make the folder " + dir + " for --out: " + std::strerror(errno) + ".";
    return false;
  }
  if (FolderIsEmpty(dir)) return true;
  std::string config;
  if (RecordedConfigurationFile(dir + "/kivo-run.json", &config) && config == ConfigFileName) {
    return true;
  }
  *err = "The folder " + dir + " given to --out holds other files than a run of " + ConfigFileName +
         "; give --out a new or an empty folder.";
  return false;
}

}  // namespace

const std::vector<RunStore>& RunStores() {
  return stores;
}

const std::string& RunOutFolder() {
  return outFolder;
}

int PrepareRunStores() {
  stores.clear();
  outFolder = TheRunOptions.outDir;
  std::string err;
  if (!outFolder.empty() && !OutFolderUsable(outFolder, &err)) {
    std::printf("%s\n", err.c_str());
    return -1;
  }
  std::vector<std::string> names = {VamFileNameFor(VamFileName)};
  if (MacroBankName != "none") {
    names.push_back(MacroBankName + ".bnk");
    names.push_back(MacroBankName + ".ind");
  }
  std::vector<std::string> locked;
  for (const std::string& name : names) {
    RunStore s;
    s.name = name;
    s.target = outFolder.empty() ? name : outFolder + "/" + BaseName(name);
    s.working = WorkingName(s.target);
    // The index goes with its bank file's lock; a store that is not there
    // gets none (its opener reports it, and no lock file is left for it).
    const bool index = name.size() >= 4 && name.compare(name.size() - 4, 4, ".ind") == 0;
    if (!index && FileReadable(name)) {
      locked.push_back(s.target);
    }
    stores.push_back(s);
  }
  if (!LockStores(locked, "kivo", &locks, &err)) {
    std::printf("\nkivo: %s\n", err.c_str());
    stores.clear();
    return -1;
  }
  if (!TakeOverPreviousRun()) {
    stores.clear();
    return -1;
  }
  for (const RunStore& s : stores) RemoveDeadWorkingCopies(s.target);
  std::vector<std::string> made;
  std::vector<RunStore> present;
  for (RunStore& s : stores) {
    // A store that is not there is reported by its opener, as before.
    if (!FileReadable(s.name)) continue;
    made.push_back(s.working);
    RemoveAtInterrupt(made);
    if (!CopyFileSynced(s.name, s.working, &err, &s.before)) {
      std::printf(
          "\nCannot make the working copy %s of %s: %s.\nThe run stops before writing "
          "anything; make room for the copy.\n",
          s.working.c_str(), s.name.c_str(), err.c_str());
      stores = present;
      AbandonRunStores();
      return -1;
    }
    RedirectFile(s.name, s.working);
    present.push_back(s);
  }
  stores = present;
  return 0;
}

void RemoveIfRunStops(const std::string& file) {
  madeAtStartUp.push_back(file);
  std::vector<std::string> all = madeAtStartUp;
  for (const RunStore& s : stores) all.push_back(s.working);
  RemoveAtInterrupt(all);
}

void AbandonRunStores() {
  for (const RunStore& s : stores) std::remove(s.working.c_str());
  for (const std::string& f : madeAtStartUp) std::remove(f.c_str());
  madeAtStartUp.clear();
  RemoveAtInterrupt({});
  ClearFileRedirects();
  stores.clear();
}

void ReleaseStoreLocks() {
  locks.clear();
}

bool SyncRunStores(std::string* err) {
  for (const RunStore& s : stores) {
    if (!SyncFile(s.working, err)) return false;
  }
  return true;
}

bool ReplaceStore(const std::string& working, const std::string& target, bool keepBackup,
                  std::string* err) {
  if (FileReadable(target)) {
    if (!KeepOriginalOnce(target, err)) return false;
    if (keepBackup && !KeepAs(target, BackupName(target), err)) return false;
  }
  return PutInPlace(working, target, err);
}

bool PutRunStoresInPlace(bool keepBackups, std::string* err) {
  // With --out the folder's own stores are the originals: the results in the
  // --out folder get no copies of their own.
  for (const RunStore& s : stores) {
    const bool placed = outFolder.empty() ? ReplaceStore(s.working, s.target, keepBackups, err)
                                          : PutInPlace(s.working, s.target, err);
    if (!placed) return false;
  }
  RemoveAtInterrupt({});
  ClearFileRedirects();
  madeAtStartUp.clear();
  return true;
}
