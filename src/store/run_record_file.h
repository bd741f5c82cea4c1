// The run record "kivo-run.json" as data: what the program writes at the
// start and at the end of a run, and what the data tool reads back. The text
// is JSON, written and parsed by nlohmann-json; nothing here throws.
//
// Fields, in the order they are written:
//   program, version, start (UTC, "2026-12-21T16:40:00Z"), durationSeconds,
//   state      "running" from the start of a run that got past start-up,
//              "committing" while its working copies are put in place,
//              "finished" once they are; "" in records of earlier versions,
//              which were written only by completed runs
//   exitStatus null while running
//   reason     "completed", "escape", "signal", "fatal", "interrupt-key",
//              "strict-failures" ("" while running)
//   lastYearWritten (null when none), pid, options, configuration{...},
//   the added fields (extra), working[{store, working}],
//   hashes     the hash of the file states: "xxh128"; "sha256" in records of
//              earlier versions, and when the field is absent
//   files[{name, role, before, after}] (a state is null for a file that was
//   not there, else {size, H} with H the name in "hashes"), vamFile, and the
//   VAM file's hash after the run: vamFileHashAfter ("vamFileSha256After" in
//   records of sha256).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_hash.h"

// The state of one file in the record; `exists` false is written as null.
struct RecordedFileState {
  bool exists = false;
  uint64_t size = 0;
  std::string hash;  // hex digits, by the record's `hashes`
};

struct RecordedFileEntry {
  std::string name;
  std::string role;  // "input", "store" (read and written), "output"
  RecordedFileState before;
  RecordedFileState after;
};

// A store and the working copy a run writes instead of it.
struct RecordedWorkingCopy {
  std::string store;
  std::string working;
};

// The run configuration's values.
struct RecordedConfiguration {
  std::string file;
  std::string runTitle;
  int firstYear = 0;
  int lastYear = 0;
  int forecastYear = 0;
  std::string useData;
  std::string vectorFixBank;
  std::string macroFixBank;
  std::string vamFile;
  std::string macroBank;
  std::string optimisationFile;
  int stochasticRuns = 0;
  int drawFlag1 = 0;
  int drawCoefficients = 0;
};

inline constexpr const char* kRunStateRunning = "running";
inline constexpr const char* kRunStateCommitting = "committing";
inline constexpr const char* kRunStateFinished = "finished";

struct RunRecordData {
  std::string program = "kivo";
  std::string version;
  std::string start;
  int64_t durationSeconds = 0;
  std::string state;
  std::optional<int> exitStatus;
  std::string reason;
  std::optional<int> lastYearWritten;
  int64_t pid = 0;
  std::vector<std::string> options;
  RecordedConfiguration configuration;
  // Top-level fields beyond the ones above (the seed, ...), in their order.
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  std::vector<RecordedWorkingCopy> working;
  std::string hashes = FileHashName(kRunRecordHash);
  std::vector<RecordedFileEntry> files;
  std::string vamFile;
  std::string vamFileHashAfter;

  // Whether the record is of a run that ended under the program's control:
  // "finished", or a record of an earlier version (no state).
  bool Finished() const { return state.empty() || state == kRunStateFinished; }
};

// Reads a record. A file that cannot be read, is not JSON, holds a field of
// the wrong type or names a hash this version does not know is an error: *err
// names the file, the line and what to do.
// Fields that are absent keep their defaults.
bool ReadRunRecord(const std::string& path, RunRecordData* out, std::string* err);
// As ReadRunRecord, from the record's text; `path` names it in messages.
bool ParseRunRecord(const std::string& text, const std::string& path, RunRecordData* out,
                    std::string* err);

// The record's JSON text.
std::string RunRecordText(const RunRecordData& data);
// Writes the record under a temporary name, syncs it and renames it onto
// `path`, then syncs the folder. On failure the previous record is left and
// *err names the file and the reason.
bool WriteRunRecord(const std::string& path, const RunRecordData& data, std::string* err);

// The hash of the file `path` and its size, by the hash the record names;
// false when the file cannot be read.
bool HashAsRecorded(const RunRecordData& record, const std::string& path, std::string* hex,
                    uint64_t* size);

// The record of the configuration `configFile`: "kivo-run.json" beside it.
std::string RunRecordPathFor(const std::string& configFile);
