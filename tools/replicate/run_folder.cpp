/*
 * Reads a run folder and turns what it finds into values the replicate and shock commands act on.
 * ReadRunConfigText fills a RunConfigText, and RunInputFiles takes the store names out of it to
 * list the files a run needs. SolvedStores starts from LastRunOf's verdict on kivo-run.json and
 * then settles each store by comparing hashes. InputsDigest gives the fingerprint that a folder's
 * marker carries, and the marker's writer and reader must keep to one layout. No state is kept
 * between calls.
 */
#include "replicate/run_folder.h"

#include <cstdio>
#include <cstdlib>

#include "base/sha256.h"
#include "formats/file_util.h"
#include "images/vam_image.h"
#include "store/store_files.h"

namespace {

// ReadRunConfigText refuses a file with fewer lines, which is what makes the fixed indexes up to
// values[15] valid.
constexpr int kConfigLines = 16;

// Configuration lines that name stores, with the extensions of their files.
struct StoreLine {
  int line;
  const char* what;
  // Each extension is looked up by itself, so a bank with one of its two files still has that one
  // listed.
  std::vector<const char*> extensions;
};

bool HasFolderPart(const std::string& name) {
  return name.find('/') != std::string::npos;
}

std::string OutsideFolder(const RunConfigText& config, int line, const std::string& what,
                          const std::string& name) {
  return Located(config.path, line, 1,
                 "the " + what + " " + name +
                     " is named with a folder; replications need their own copy of it: put it "
                     "in the run folder and name it there without a folder");
}

}  // namespace

// `line` must be 1 to 16 of a configuration that ReadRunConfigText accepted; the index is used
// without a check.
std::string RunConfigText::name(int line) const {
  std::string v = values[static_cast<size_t>(line - 1)];
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  return v;
}

// strtol stops at the first character that is no digit: "12 runs" gives 12, "runs" gives 0.
long RunConfigText::integer(int line) const {
  return std::strtol(values[static_cast<size_t>(line - 1)].c_str(), nullptr, 10);
}

bool RunConfigText::drawsCoefficients() const {
  // Read as a fraction and then truncated, so "0.9" counts as 0 and "2.7" as 2.
  double runs = std::strtod(values[13].c_str(), nullptr);
  return static_cast<int16_t>(runs) != 0 && !values[15].empty() && values[15][0] == 'y';
}

std::string RunConfigText::vamFile() const {
  std::string vam = name(9);
  return vam.find('.') == std::string::npos ? vam + ".vam" : vam;
}

// The size of `values` plus one is the number of the line being read, so each accepted line must
// add exactly one value, an empty one included. A last line without a line end counts too, and
// text after the sixteenth line is ignored.
bool ReadRunConfigText(const std::string& path, RunConfigText* config, std::string* err) {
  std::string text;
  if (!ReadWholeFile(path, &text, err)) return false;
  config->path = path;
  config->values.clear();
  size_t at = 0;
  while (at < text.size() && config->values.size() < kConfigLines) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t semi = line.find(';');
    int number = static_cast<int>(config->values.size()) + 1;
    if (semi == std::string::npos) {
      *err = Located(path, number, 1, "the line has no ';' before its value");
      return false;
    }
    // The first ';' ends the label and later ones belong to the value: "a; b;c" gives "b;c".
    size_t value = line.find_first_not_of(" \t", semi + 1);
    config->values.push_back(value == std::string::npos ? "" : line.substr(value));
  }
  if (config->values.size() < kConfigLines) {
    *err = Located(path, static_cast<int>(config->values.size()) + 1, 1,
                   "the configuration ends here; it needs sixteen lines");
    return false;
  }
  return true;
}

// The order of the list matters: InputsDigest hashes the files in this order, so another order
// would make finished folders look as if they came from other inputs.
bool RunInputFiles(const std::string& folder, const std::string& configName,
                   const RunConfigText& config, std::vector<std::string>* files, std::string* err) {
  files->assign(1, configName);
  auto addIfPresent = [&](const std::string& name) {
    if (FileExists(folder + "/" + name)) files->push_back(name);
  };
  for (const char* name : {"sectors.ttl", "groups.bin", "lastdata", "triang.iv", "PCESpread.dat",
                           "pce.eqn", "import.eqn", "heart.dim", "heart.dat"})
    addIfPresent(name);

  const std::string vam = config.vamFile();
  if (HasFolderPart(vam)) {
    *err = OutsideFolder(config, 9, "VAM file", vam);
    return false;
  }
  VamImage image;
  if (!ReadVamImage(folder + "/" + vam, &image, err, VamRead::kLayout)) return false;
  files->push_back(vam);
  for (const std::string& packed : image.layout.packedNames) {
    if (HasFolderPart(packed)) {
      *err = folder + "/" + vam + ": the packed-matrix file " + packed +
             " is named with a folder; replications need their own copy of it";
      return false;
    }
    addIfPresent(packed);
  }
  // Cut at the first '.', which vamFile guarantees: "a.b.vam" leads to a.bnk and a.ind.
  const std::string companion = vam.substr(0, vam.find('.'));
  for (const char* ext : {".bnk", ".ind"}) addIfPresent(companion + ext);

  const StoreLine stores[] = {
      {7, "vector fix bank", {".fin"}},
      {8, "macro fix bank", {".bnk", ".ind"}},
      {10, "macro bank", {".bnk", ".ind"}},
  };
  for (const StoreLine& store : stores) {
    std::string name = config.name(store.line);
    if (name == "none" || name.empty()) continue;
    if (HasFolderPart(name)) {
      *err = OutsideFolder(config, store.line, store.what, name);
      return false;
    }
    for (const char* ext : store.extensions) {
      std::string file = name + ext;
      // Two settings can lead to one file: with base.vam and a macro bank named base, base.bnk is
      // already listed as the companion. A second entry would be read, hashed and written twice.
      bool listed = false;
      for (const std::string& f : *files) listed = listed || f == file;
      if (!listed) addIfPresent(file);
    }
  }
  return true;
}

std::string ReplicationFolderName(long k) {
  char name[32];
  std::snprintf(name, sizeof name, "rep-%04ld", k);
  return name;
}

// The number is formatted back and compared, so one spelling per number is accepted: "rep-00012"
// reads as 12, comes back as "rep-0012" and gives 0.
long ReplicationNumber(const std::string& name) {
  if (name.size() < 8 || name.compare(0, 4, "rep-") != 0) return 0;
  long k = 0;
  for (size_t i = 4; i < name.size(); ++i) {
    // Tested before the multiplication, so k is at most 1000000009 and fits a 32-bit long.
    if (name[i] < '0' || name[i] > '9' || k > 100000000) return 0;
    k = k * 10 + (name[i] - '0');
  }
  return ReplicationFolderName(k) == name ? k : 0;
}

namespace {

// The file's hash as `record` hashes its files; "" when it cannot be read.
std::string RecordedHashOf(const RunRecordData& record, const std::string& path) {
  std::string hex;
  uint64_t size = 0;
  return HashAsRecorded(record, path, &hex, &size) ? hex : "";
}

}  // namespace

RecordedRun LastRunOf(const std::string& recordPath, RunRecordData* record, std::string* why) {
  // Cleared first, so that it is empty for kNone and kCompleted.
  why->clear();
  if (!FileExists(recordPath)) return RecordedRun::kNone;
  if (!ReadRunRecord(recordPath, record, why)) return RecordedRun::kDamaged;
  if (record->Finished()) return RecordedRun::kCompleted;
  const std::string run =
      "the run of " + record->start + " (process " + std::to_string(record->pid) + ")";
  *why = record->state == kRunStateCommitting
             ? run +
                   " stopped while putting its results in place; the next kivo run in the "
                   "folder completes that"
             : run + " did not finish; the stores are as they were before it";
  return RecordedRun::kUnfinished;
}

// *start is set once the record is found usable; the early returns leave it as the caller had it.
bool SolvedStores(const std::string& folder, std::vector<SolvedStore>* solved, std::string* start,
                  std::vector<std::string>* withoutBackup, std::string* err) {
  solved->clear();
  withoutBackup->clear();
  RunRecordData record;
  std::string why;
  switch (LastRunOf(folder + "/kivo-run.json", &record, &why)) {
    case RecordedRun::kNone:
      return true;
    case RecordedRun::kDamaged:
      *err = why;
      return false;
    case RecordedRun::kUnfinished:
      std::fprintf(stderr, "kivo-data: note: %s\n", why.c_str());
      // A run that stopped while running replaced no store; one that stopped
      // while putting them in place may have replaced some: the hashes tell.
      if (record.state != kRunStateCommitting) return true;
      break;
    case RecordedRun::kCompleted:
      break;
  }
  *start = record.start;
  // The hashes tell per store: one the run replaced and nobody changed since
  // holds its results; one it never replaced (a run that stopped early) still
  // holds what it found.
  for (const RecordedFileEntry& f : record.files) {
    if (f.role != "store" || f.name.empty() || !f.before.exists || !f.after.exists) continue;
    const std::string& before = f.before.hash;
    const std::string& after = f.after.hash;
    // Equal hashes mean the run left the content as it was, so there is nothing to go back to.
    // Empty hashes must be dropped here, because RecordedHashOf gives "" for an unreadable file
    // and two empty strings would pass as a match below.
    if (before.empty() || after.empty() || before == after) continue;
    const std::string path = folder + "/" + f.name;
    // A store changed since the run no longer holds its results and is used as it stands.
    if (RecordedHashOf(record, path) != after) continue;
    std::string source;
    // A copy counts by its hash, not by its name: a .bak left by some other run fails the
    // comparison and the next candidate is tried.
    for (const std::string& copy : {BackupName(f.name), OriginalName(f.name)}) {
      if (RecordedHashOf(record, folder + "/" + copy) == before) {
        source = copy;
        break;
      }
    }
    if (source.empty()) {
      withoutBackup->push_back(f.name);
    } else {
      solved->push_back({f.name, source});
    }
  }
  return true;
}

std::string InputsDigest(const std::vector<std::string>& names,
                         const std::vector<std::vector<uint8_t>>& contents) {
  Sha256 digest;
  for (size_t i = 0; i < names.size() && i < contents.size(); ++i) {
    // The extra byte is the terminating NUL. With the size that follows, it marks where name and
    // contents end, so that "a" with "bc" and "ab" with "c" feed different bytes.
    digest.Update(names[i].c_str(), names[i].size() + 1);
    uint8_t size[8];
    uint64_t n = contents[i].size();
    // Lowest byte first on any machine: 258 gives 2, 1 and six zeros.
    for (int b = 0; b < 8; ++b) size[b] = static_cast<uint8_t>(n >> (8 * b));
    digest.Update(size, sizeof size);
    digest.Update(contents[i].data(), contents[i].size());
  }
  return digest.HexDigest();
}

std::string ReplicationMarkerText(const ReplicationMarker& marker) {
  return "seed " + std::to_string(marker.seed) + "\r\nconfig " + marker.config + "\r\ninputs " +
         marker.inputs + "\r\n";
}

bool ReadReplicationMarker(const std::string& folder, ReplicationMarker* marker) {
  std::string text, err;
  if (!ReadWholeFile(folder + "/" + kReplicationMarker, &text, &err)) return false;
  unsigned long seed = 0;
  // Each buffer is one longer than the width in the scan below; change them together. A SHA-256 in
  // hex fills the 64 exactly.
  char config[256] = {};
  char inputs[65] = {};
  if (std::sscanf(text.c_str(), "seed %lu\r\nconfig %255[^\r\n]\r\ninputs %64[0-9a-f]", &seed,
                  config, inputs) != 3)
    return false;
  marker->seed = static_cast<uint32_t>(seed);
  marker->config = config;
  marker->inputs = inputs;
  return true;
}

std::string WithConfigValue(const std::string& text, int line, const std::string& value) {
  size_t at = 0;
  // Leaves `at` at the start of the wanted line, or at npos when the text has fewer lines; the
  // text then goes back unchanged.
  for (int k = 1; k < line && at != std::string::npos; ++k) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return text;
  size_t end = text.find('\n', at);
  if (end == std::string::npos) end = text.size();
  // The '\r' stays outside the replaced span, so "VAM; old\r\n" with "new" becomes "VAM; new\r\n".
  if (end > at && text[end - 1] == '\r') --end;
  size_t semi = text.find(';', at);
  // A ';' found beyond `end` belongs to a later line, whose value must not be touched.
  if (semi == std::string::npos || semi > end) return text;
  size_t start = text.find_first_not_of(" \t", semi + 1);
  if (start == std::string::npos || start > end) start = end;
  return text.substr(0, start) + value + text.substr(end);
}
