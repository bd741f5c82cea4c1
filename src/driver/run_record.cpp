/*
 * Keeps the record of the current run in g_record and writes it out whole as the run moves from
 * running through committing to finished. File hashes are taken before the run and again at its
 * end, so a later start can tell whether the VAM file already holds a run's results. The state and
 * the list of working copies let the next start clean up after an interrupted run or complete it.
 * BeginRunRecord comes first, since it resets everything; the earlier record must be consulted
 * before WriteRunningRecord replaces it.
 */
#include "driver/run_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "base/file_hash.h"
#include "base/run_options.h"
#include "base/run_settings.h"
#include "base/support.h"
#include "driver/entry.h"
#include "driver/run_stores.h"
#include "driver/store_backup.h"
#include "store/run_record_file.h"
#include "store/vam_file.h"

namespace {

struct RecordedFile {
  std::string name;    // as the record names it
  std::string role;    // "input", "store" (read and written), "output"
  std::string target;  // where it is after the run (a store's result with --out)
  RecordedFileState before;
};

// Until begun is set, the functions that collect files or write this run's record do nothing, and
// those with a result report success.
struct Record {
  bool begun = false;
  long start = 0;
  RunRecordData data;
  std::vector<RecordedFile> files;
  bool previousLeftStoresAlone = false;
};

Record g_record;

// A regular file's size and hash; anything else (absent, a device, a FIFO, a
// pipe) is recorded by name only and never read: it may never end.
RecordedFileState Probe(const std::string& path) {
  RecordedFileState s;
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is hashed like the file itself.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.exists = HashFile(path, kRunRecordHash, &s.hash, &s.size);
  return s;
}

std::string UtcTime(long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The text takes 20 characters and its terminator; 0 seconds gives "1970-01-01T00:00:00Z".
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

const RunStore* StoreNamed(const std::string& name) {
  for (const RunStore& s : RunStores()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Lists a file with its state at this moment, so it has to run before the run changes anything. A
// name already listed keeps its first hash and at most changes role: with the specification file
// "opt.dat", the input and the derived output are the same name, and the entry becomes a "store".
void AddFile(const std::string& name, const char* role) {
  if (name.empty()) return;
  for (RecordedFile& f : g_record.files) {
    if (f.name != name) continue;
    // A file both read and written is a store.
    if (f.role != role) f.role = "store";
    return;
  }
  RecordedFile f{name, role, name, {}};
  if (const RunStore* s = StoreNamed(name)) {
    // Hashed while its working copy was made: each store is read once a side.
    f.name = s->target;
    f.target = s->target;
    f.before.exists = true;
    f.before.hash = s->before.hex;
    f.before.size = s->before.size;
  } else {
    f.before = Probe(name);
  }
  g_record.files.push_back(f);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Read afresh from the settings at each Write. The title is trimmed because ReadConfig stores it
// padded to 76 characters.
RecordedConfiguration Configuration() {
  RecordedConfiguration c;
  c.file = ConfigFileName;
  c.runTitle = Trimmed(RunTitle);
  c.firstYear = FirstYear;
  c.lastYear = LastYear;
  c.forecastYear = ForecastYear;
  c.useData = std::string(1, UseData);
  c.vectorFixBank = FixBankName;
  c.macroFixBank = MacroFixBankName;
  c.vamFile = VamFileName;
  c.macroBank = MacroBankName;
  c.optimisationFile = OptimizeSpecName;
  c.stochasticRuns = StochasticRuns;
  c.drawFlag1 = DrawFlag1;
  c.drawCoefficients = DrawCoefficients;
  return c;
}

// With an output folder the record has one fixed name there, whatever the configuration file is
// called.
std::string RecordPath() {
  const std::string& out = RunOutFolder();
  return out.empty() ? RunRecordPath(ConfigFileName) : out + "/kivo-run.json";
}

bool Write(const char* state) {
  RunRecordData& d = g_record.data;
  d.state = state;
  d.configuration = Configuration();
  d.working.clear();
  // An unfinished record must name its working copies, because TakeOverPreviousRun removes or
  // places exactly those. A finished one lists none, so nothing is left for a later start to act
  // on.
  if (d.state != kRunStateFinished) {
    for (const RunStore& s : RunStores()) d.working.push_back({s.target, s.working});
  }
  std::string err;
  if (WriteRunRecord(RecordPath(), d, &err)) return true;
  std::printf("%s\n", err.c_str());
  return false;
}

// What the record of an earlier run says of it in a note.
std::string RunOf(const RunRecordData& d) {
  return "The run of " + (d.start.empty() ? std::string("an earlier time") : d.start) +
         " (process " + std::to_string(d.pid) + ")";
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string RunRecordPath(const std::string& configFile) {
  return RunRecordPathFor(configFile);
}

// Discards whatever g_record held, including the flag set by TakeOverPreviousRun, so it must run
// before that. The recorded options start at argv[2].
void BeginRunRecord(long startSeconds, int argc, char** argv) {
  g_record = Record();
  g_record.begun = true;
  g_record.start = startSeconds;
  RunRecordData& d = g_record.data;
  d.version = kKivoVersion;
  d.start = UtcTime(startSeconds);
  d.pid = static_cast<int64_t>(getpid());
  for (int i = 2; i < argc; ++i) d.options.push_back(argv[i]);
}

// Settles what an interrupted run left behind, going by the state in its record. False means a
// store could not be put in place and this run must not go on; an unreadable record is only noted.
bool TakeOverPreviousRun() {
  const std::string path = RecordPath();
  if (!FileReadable(path)) return true;
  RunRecordData previous;
  std::string err;
  if (!ReadRunRecord(path, &previous, &err)) {
    std::printf("Note: %s\nThis run replaces it with its own record.\n", err.c_str());
    return true;
  }
  // The commit writes "committing" before it touches a store, so in this state the stores are
  // unchanged and the working copies can be dropped.
  if (previous.state == kRunStateRunning) {
    for (const RecordedWorkingCopy& w : previous.working) std::remove(w.working.c_str());
    const std::string year =
        previous.lastYearWritten
            ? "it stopped after writing " + std::to_string(*previous.lastYearWritten)
            : "it stopped before writing a year";
    std::printf(
        "Note: %s did not finish: %s. The stores are as they were before it; its working copies "
        "were removed. kivo-data restore . puts back the data of before the folder's first "
        "run.\n",
        RunOf(previous).c_str(), year.c_str());
    // Commit reads this flag and then puts the new stores in place without asking for a backup.
    g_record.previousLeftStoresAlone = true;
    return true;
  }
  // The working copies were closed and synced before this state was written, so they are complete
  // and the replacement is carried forward, not undone.
  if (previous.state == kRunStateCommitting) {
    std::string placed;
    for (const RecordedWorkingCopy& w : previous.working) {
      // A copy that is gone was already put in place before the stop.
      if (!FileReadable(w.working)) continue;
      if (!ReplaceStore(w.working, w.store, !TheRunOptions.noBackup, &err)) {
        std::printf(
            "%s\nThe stores of the earlier run could not be put in place; the run stops."
            " Make room and run again.\n",
            err.c_str());
        // The record still says "committing", so the next start tries again with the copies that
        // remain.
        return false;
      }
      placed += (placed.empty() ? "" : ", ") + w.store;
    }
    std::printf("Note: %s stopped while putting its results in place; %s now.\n",
                RunOf(previous).c_str(),
                placed.empty() ? "they were all in place" : ("put in place: " + placed).c_str());
    // Marked finished so that the list is not worked through again. A failed write is only
    // reported, since the stores are already in place.
    previous.state = kRunStateFinished;
    previous.working.clear();
    if (!WriteRunRecord(path, previous, &err)) std::printf("%s\n", err.c_str());
  }
  return true;
}

bool PreviousRunLeftStoresAlone() {
  return g_record.previousLeftStoresAlone;
}

// Needs the settings read and the stores prepared, because AddFile takes a store's hash from its
// working copy. It also has to precede WriteRunningRecord: NoteIfRerun below reads the earlier
// record from the same path.
void RecordFilesBefore(const VamFile& vam) {
  if (!g_record.begun) return;
  AddFile(ConfigFileName, "input");
  for (const char* f : {"sectors.ttl", "groups.bin", "lastdata", "triang.iv", "PCESpread.dat",
                        "pce.eqn", "import.eqn", "heart.dim", "heart.dat"}) {
    AddFile(f, "input");
  }
  if (!FixBankName.empty()) AddFile(FixBankName + ".fin", "input");
  if (MacroFixBankName != "none" && !MacroFixBankName.empty()) {
    AddFile(MacroFixBankName + ".bnk", "input");
    AddFile(MacroFixBankName + ".ind", "input");
  }
  for (const std::string& f : StoreFiles(vam, MacroBankName)) AddFile(f, "store");
  // The companion bank is read beside the VAM file.
  const std::string base = VamBaseName(vam.fileName);
  AddFile(base + ".bnk", "input");
  AddFile(base + ".ind", "input");
  if (Optimize == 'y') {
    AddFile(OptimizeSpecName, "input");
    // Cuts at the first '.': "opt.spc" gives "opt.dat", and a name without one just gains ".dat".
    AddFile(OptimizeSpecName.substr(0, OptimizeSpecName.find('.')) + ".dat", "output");
    AddFile("Amoeba.chk", "output");
    AddFile("Changes.chg", "output");
  }
  if (!TheRunOptions.fixLog.empty()) AddFile(TheRunOptions.fixLog, "output");
  const RunStore* vamStore = StoreNamed(vam.fileName);
  // Has to equal the name AddFile gave the entry, which for a store is its target; FinishRunRecord
  // finds the VAM file's hash by this comparison.
  g_record.data.vamFile = vamStore != nullptr ? vamStore->target : vam.fileName;

  for (const RecordedFile& f : g_record.files) {
    if (f.name == g_record.data.vamFile && f.before.exists) {
      NoteIfRerun(vam.fileName, RecordPath(), &f.before.hash);
    }
  }
}

namespace {

// Whether `vamFile` holds the results of the run `previous` records, hashed as
// that record says; `known` is its hash by kRunRecordHash when taken already.
bool HoldsResultsOf(const RunRecordData& previous, const std::string& vamFile,
                    const std::string* known) {
  // A run whose results were not put in place records no hash, so nothing can match it.
  if (previous.vamFileHashAfter.empty()) return false;
  // The known hash is comparable only when the record used the same hash method; otherwise the
  // file is read again with the recorded one.
  if (known != nullptr && previous.hashes == FileHashName(kRunRecordHash))
    return *known == previous.vamFileHashAfter;
  std::string hex;
  uint64_t size = 0;
  return HashAsRecorded(previous, vamFile, &hex, &size) && hex == previous.vamFileHashAfter;
}

}  // namespace

void NoteIfRerun(const std::string& vamFile, const std::string& recordPath,
                 const std::string* known) {
  RunRecordData previous;
  std::string err;
  if (!FileReadable(recordPath) || !ReadRunRecord(recordPath, &previous, &err)) return;
  if (!HoldsResultsOf(previous, vamFile, known)) return;
  std::printf(
      "Note: %s holds the results of the run of %s (%s); its forecast years start from them, "
      "not from the original data.\n",
      vamFile.c_str(), previous.start.c_str(), recordPath.c_str());
}

// Text that parses as JSON is kept as that value, so 12 becomes a number; anything else is stored
// as a plain string. Repeating a key replaces its value, and the field reaches the disk with the
// next write of the record.
void AddRunRecordField(const std::string& key, const std::string& json) {
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(json, nullptr, false);
  if (value.is_discarded()) value = json;
  g_record.data.extra[key] = value;
}

bool WriteRunningRecord() {
  if (!g_record.begun) return true;
  return Write(kRunStateRunning);
}

bool NoteYearWritten(int year) {
  if (!g_record.begun) return true;
  // Set in memory first, so the year goes out with the next write even if this one fails.
  g_record.data.lastYearWritten = year;
  // Only the year changes, and it serves the note of a later run: the record
  // is put in place whole by a rename but not synced, which would cost more
  // than the year's solution on a small model.
  const std::string path = RecordPath();
  const std::string temp = TempNameFor(path);
  const std::string text = RunRecordText(g_record.data);
  FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may reach the disk only at the close, so a full disk can show up here after a
  // successful fwrite.
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  // The earlier record stays whole under its own name; only the partial temporary file goes.
  std::remove(temp.c_str());
  return false;
}

bool WriteCommittingRecord() {
  if (!g_record.begun) return true;
  return Write(kRunStateCommitting);
}

// Commit may call this twice when a signal arrives during the first write, so the lists and
// optional values are cleared and built anew each time.
bool FinishRunRecord(long endSeconds, int status, const char* reason, int lastYearWritten,
                     bool placed) {
  if (!g_record.begun) return true;
  RunRecordData& d = g_record.data;
  d.durationSeconds = endSeconds - g_record.start;
  d.exitStatus = status;
  d.reason = reason;
  d.lastYearWritten.reset();
  // The year is recorded only if its results were put in place; 0 stands for no year written.
  if (placed && lastYearWritten != 0) d.lastYearWritten = lastYearWritten;
  d.files.clear();
  d.vamFileHashAfter.clear();
  for (const RecordedFile& f : g_record.files) {
    // With nothing put in place, the state before the run is repeated as the state after it,
    // without reading the files again.
    RecordedFileEntry e{f.name, f.role, f.before, placed ? Probe(f.target) : f.before};
    if (f.name == d.vamFile) d.vamFileHashAfter = placed ? e.after.hash : "";
    d.files.push_back(e);
  }
  return Write(kRunStateFinished);
}

// Gives the start time of the recorded run whose results vamFile still holds, or "" when there is
// no readable record or the hash differs. It works without g_record, so no run need have begun.
std::string PreviousRunOf(const std::string& configFile, const std::string& vamFile) {
  RunRecordData previous;
  std::string err;
  const std::string path = RunRecordPath(configFile);
  if (!FileReadable(path) || !ReadRunRecord(path, &previous, &err)) return "";
  return HoldsResultsOf(previous, vamFile, nullptr) ? previous.start : "";
}

// On failure *configFile keeps its old value.
bool RecordedConfigurationFile(const std::string& path, std::string* configFile) {
  RunRecordData record;
  std::string err;
  if (!FileReadable(path) || !ReadRunRecord(path, &record, &err)) return false;
  *configFile = record.configuration.file;
  return true;
}
