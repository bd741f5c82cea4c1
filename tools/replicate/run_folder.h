// A run folder as the replication commands see it: the settings of its run
// configuration, the input files a run reads, and the folders of replications
// with their completion marker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/run_record_file.h"

// The values of the sixteen "label;value" lines of a run configuration: the
// text after the first ';' and the blanks after it, without the line end.
struct RunConfigText {
  std::string path;
  std::vector<std::string> values;  // values[0] is line 1

  // Line `line` (from 1) with trailing blanks removed.
  std::string name(int line) const;
  // Line `line` read as kivo reads an integer: leading digits, 0 without any.
  long integer(int line) const;
  // Whether the run draws its regression coefficients at random: line 14
  // (stochastic runs, truncated) is not 0 and line 16 starts with 'y'.
  bool drawsCoefficients() const;
  // The VAM file's name: ".vam" added when the name has no '.'.
  std::string vamFile() const;
};

// Reads a run configuration; false with *err ("FILE:LINE:1: ...") when it
// cannot be read or has fewer than sixteen lines.
bool ReadRunConfigText(const std::string& path, RunConfigText* config, std::string* err);

// The configuration's text with the value of line `line` (from 1) replaced,
// its label and the blanks after the ';' kept.
std::string WithConfigValue(const std::string& text, int line, const std::string& value);

// The files of `folder` that a run with `config` reads or writes, by name
// relative to the folder: the configuration, the fixed-name inputs that exist,
// the VAM file with its packed-matrix files and its companion bank, the macro
// bank, the vector fix bank and the macro fix bank. False with *err when a
// store is named with a folder part (replications could not have their own
// copy) or the VAM file cannot be read.
bool RunInputFiles(const std::string& folder, const std::string& configName,
                   const RunConfigText& config, std::vector<std::string>* files, std::string* err);

// What a folder's run record (kivo-run.json) tells of its last run.
enum class RecordedRun {
  kNone,        // no record: no run has completed there
  kCompleted,   // the run ended and its stores are in place
  kUnfinished,  // the run did not end, or stopped while putting its stores in place
  kDamaged,     // the record does not read
};
// Reads the record at `recordPath`. *why is, for kUnfinished, "the run of
// START (process PID) did not finish..." and, for kDamaged, the reader's
// message; *record is filled for kCompleted and kUnfinished.
RecordedRun LastRunOf(const std::string& recordPath, RunRecordData* record, std::string* why);

// A store that holds the results of the folder's last run, and the copy of
// it as that run found it (NAME.bak, or NAME.orig when that run was the
// folder's first and kept no .bak).
struct SolvedStore {
  std::string name;
  std::string source;
};

// The stores of `folder` that hold the results of its last run, as its run
// record (kivo-run.json) shows them: each file is as that run left it, changed
// by it, and its NAME.bak (or NAME.orig) is as that run found it (whatever
// configuration the run had: the hashes tell). *start receives the run's
// start time. None without a record or when the record shows a run that did
// not finish (its stores were never replaced; a note says so on standard
// error). *withoutBackup receives the stores that hold such results but have
// no copy of what the run found. False with *err when the record is damaged.
bool SolvedStores(const std::string& folder, std::vector<SolvedStore>* solved, std::string* start,
                  std::vector<std::string>* withoutBackup, std::string* err);

// SHA-256 in hex over the input files' names, sizes and contents, in order.
std::string InputsDigest(const std::vector<std::string>& names,
                         const std::vector<std::vector<uint8_t>>& contents);

// The folder name of replication k (from 1): "rep-0001", "rep-12345".
std::string ReplicationFolderName(long k);
// Replication number of a folder name, or 0 when it is none.
long ReplicationNumber(const std::string& name);

// The marker a replication's folder receives when its run has completed.
inline constexpr const char* kReplicationMarker = "replication.done";
struct ReplicationMarker {
  uint32_t seed = 0;
  std::string config;  // the run configuration's name in the folder
  std::string inputs;  // InputsDigest of the inputs it was made from
};
std::string ReplicationMarkerText(const ReplicationMarker& marker);
// False when the folder has no marker (or one that does not read).
bool ReadReplicationMarker(const std::string& folder, ReplicationMarker* marker);
