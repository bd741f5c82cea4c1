#include "commands/restore_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "images/vam_image.h"
#include "replicate/run_folder.h"
#include "report/run_outputs.h"
#include "store/run_record_file.h"
#include "store/store_files.h"

namespace {

std::string InFolder(const std::string& dir, const std::string& name) {
  if (name.empty() || name[0] == '/' || dir == ".") return name;
  return dir + "/" + name;
}

void AddOnce(std::vector<std::string>* list, const std::string& name) {
  if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(name);
}

// Whether every one of `files` that exists has a copy NAME + suffix.
bool AllHave(const std::vector<std::string>& files, const std::string& suffix) {
  for (const std::string& f : files)
    if (FileExists(f) && !FileExists(f + suffix)) return false;
  return true;
}

// The stores of a run folder, by path, and the lock that covers each: the VAM
// file covers its packed-matrix files, a bank's ".bnk" its ".ind".
struct FolderStores {
  std::vector<std::string> files;
  std::vector<std::string> locks;
};

std::string LockFor(const std::string& file, const std::string& vamPath) {
  const size_t n = file.size();
  if (n > 4 && file.compare(n - 4, 4, ".ind") == 0) return file.substr(0, n - 4) + ".bnk";
  if (n > 4 && file.compare(n - 4, 4, ".bnk") == 0) return file;
  return vamPath;
}

// The stores a run of `config` writes, from the configuration: the VAM file,
// the packed-matrix files its layout names (read from `layoutFrom`, the copy
// that is put back, since the VAM file itself may be damaged) and the macro
// bank's two files.
bool StoresOfConfiguration(const std::string& dir, const RunConfigText& config,
                           const std::string& suffix, FolderStores* stores, std::string* err) {
  const std::string vam = InFolder(dir, config.vamFile());
  AddOnce(&stores->files, vam);
  VamImage image;
  const std::string layoutFrom = FileExists(vam + suffix) ? vam + suffix : vam;
  if (!ReadVamImage(layoutFrom, &image, err, VamRead::kLayout)) return false;
  for (size_t i = 0; i < image.layout.entries.size(); ++i) {
    const VamEntrySpec& e = image.layout.entries[i];
    if (e.type != 'p' || e.lags < 0 ||
        static_cast<size_t>(e.lags) >= image.layout.packedNames.size())
      continue;
    AddOnce(&stores->files, PackedPath(vam, image, static_cast<int>(i)));
  }
  const std::string bank = config.name(10);
  if (!bank.empty() && bank != "none") {
    AddOnce(&stores->files, InFolder(dir, bank) + ".bnk");
    AddOnce(&stores->files, InFolder(dir, bank) + ".ind");
  }
  return true;
}

int Restore(const Invocation& inv) {
  const std::string dir = inv.args[0];
  const bool last = inv.has("last");
  const std::string suffix = last ? ".bak" : ".orig";
  if (!IsFolder(dir))
    return Failure(dir + " is not a folder; give the run folder (where kivo ran)");
  const std::string configPath = InFolder(dir, inv.get("config", LastRunConfig(dir)));
  const std::string recordPath = RunRecordPathFor(configPath);

  // The record names the stores the last run wrote and its working copies.
  RunRecordData record;
  bool haveRecord = false;
  std::string err;
  if (FileExists(recordPath)) {
    haveRecord = ReadRunRecord(recordPath, &record, &err);
    if (!haveRecord)
      std::fprintf(stderr, "kivo-data: note: %s; the stores are taken from %s\n", err.c_str(),
                   configPath.c_str());
  }
  FolderStores stores;
  std::string vamPath;
  if (haveRecord) {
    for (const RecordedFileEntry& f : record.files)
      if (f.role == "store") AddOnce(&stores.files, InFolder(dir, f.name));
    for (const RecordedWorkingCopy& w : record.working)
      AddOnce(&stores.files, InFolder(dir, w.store));
    const std::string vam = record.vamFile.empty() ? record.configuration.vamFile : record.vamFile;
    if (!vam.empty()) vamPath = InFolder(dir, vam);
  }
  if (stores.files.empty()) {
    RunConfigText config;
    if (!ReadRunConfigText(configPath, &config, &err)) {
      if (!FileExists(configPath))
        err += "; give the run folder (the folder kivo ran in) or --config FILE";
      return Failure(err);
    }
    if (!StoresOfConfiguration(dir, config, suffix, &stores, &err)) return Failure(err);
    vamPath = stores.files[0];
  }
  for (const std::string& f : stores.files) AddOnce(&stores.locks, LockFor(f, vamPath));

  StoreLocks locks;
  if (int status = LockForWriting(stores.locks, &locks); status != kOk) return status;

  // Every copy must be there before any store is changed: a partial restore
  // would mix two states of the data.
  std::string missing, present;
  for (const std::string& f : stores.files) {
    std::string& list = FileExists(f + suffix) ? present : missing;
    if (FileExists(f + suffix) || FileExists(f)) list += (list.empty() ? "" : ", ") + f + suffix;
  }
  if (present.empty()) {
    return Failure(
        "there is no " + missing + " to put back; " +
        (last ? "the folder's last run kept no copy (it ran with --no-backup), or "
                "no run has changed its stores"
              : "no run has changed the stores of " + dir + " yet") +
        "; nothing was restored" +
        (last || !AllHave(stores.files, ".bak")
             ? ""
             : " (--last puts back the .bak copies, the stores of before the last run)"));
  }
  if (!missing.empty()) {
    return Failure("there is no " + missing + " beside " + present +
                   "; putting back only some stores would mix two states of the data, so "
                   "nothing was restored");
  }

  // The working copies a run left when it stopped without putting them in place.
  if (haveRecord && !record.Finished()) {
    for (const RecordedWorkingCopy& w : record.working) {
      const std::string working = InFolder(dir, w.working);
      if (!FileExists(working)) continue;
      if (std::remove(working.c_str()) != 0) return Failure("cannot remove " + working);
      std::printf(
          "restore: removed %s, a working copy of the run of %s (process %lld) that did not "
          "finish\n",
          working.c_str(), record.start.c_str(), static_cast<long long>(record.pid));
    }
  }

  // A run that did not finish replaced only the stores it had put in place
  // (none, unless it stopped while doing so); the others are as they were
  // before it, which is what --last asks for.
  std::vector<std::string> untouched;
  if (last && haveRecord && !record.Finished()) {
    for (const RecordedFileEntry& e : record.files) {
      std::string hex;
      uint64_t size = 0;
      const std::string f = InFolder(dir, e.name);
      if (e.role == "store" && e.before.exists && HashAsRecorded(record, f, &hex, &size) &&
          hex == e.before.hash)
        untouched.push_back(f);
    }
  }
  auto isUntouched = [&](const std::string& f) {
    return std::find(untouched.begin(), untouched.end(), f) != untouched.end();
  };

  // Every copy is made first, then all are put in place, so that a copy that
  // fails leaves every store as it was.
  std::vector<std::string> temps;
  auto removeTemps = [&]() {
    for (const std::string& t : temps) std::remove(t.c_str());
  };
  for (const std::string& f : stores.files) {
    if (!FileExists(f + suffix) || isUntouched(f)) continue;
    temps.push_back(TempNameFor(f));
    if (!CopyFileSynced(f + suffix, temps.back(), &err)) {
      removeTemps();
      return Failure(err + "; nothing was restored");
    }
  }
  size_t next = 0;
  for (const std::string& f : stores.files) {
    if (isUntouched(f)) {
      std::printf("restore: %s is as it was before the last run, which did not change it\n",
                  f.c_str());
      continue;
    }
    if (!FileExists(f + suffix)) continue;
    if (!PutInPlace(temps[next++], f, &err)) {
      removeTemps();
      return Failure(err + "; the stores listed above it were put back: run restore again");
    }
    std::printf("restore: %s put back from %s\n", f.c_str(), (f + suffix).c_str());
  }
  std::string when = "its first run";
  if (last)
    when = haveRecord && !record.start.empty() ? "its last run (of " + record.start + ")"
                                               : "its last run";
  std::printf("restore: the stores of %s are as they were before %s\n", dir.c_str(), when.c_str());
  return kOk;
}

}  // namespace

const Command& RestoreCommand() {
  static const Command command = {
      "restore",
      "",
      "RUNDIR [--last] [--config FILE]",
      "Put the stores of a run folder back as they were before its first run.",
      "\nEvery run keeps the stores it changes (the VAM file, its packed-matrix files,\n"
      "the macro bank) as they were before the folder's first run, NAME.orig, and\n"
      "before its last run, NAME.bak. restore copies them back: from NAME.orig, or\n"
      "with --last from NAME.bak; the copies stay. The stores are those RUNDIR's\n"
      "kivo-run.json names, else those of its configuration (kivo.cfg unless --config\n"
      "names another). Working copies left by a run that did not finish are removed.\n"
      "Nothing is changed while a run or another kivo-data command uses the stores,\n"
      "or when a copy is missing.\n",
      {{"last", false}, {"config", true}},
      1,
      1,
      Restore};
  return command;
}
