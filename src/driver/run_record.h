// The run record "kivo-run.json", written beside the configuration file by
// every completed run: the program version, the options, the configuration's
// values, the start time and duration, the exit status, and for every input
// and output file its size and SHA-256 before and after the run.
//
// When a run starts on a VAM file whose contents are the "after" state of the
// previous record, it says so once: the file holds that run's results and the
// forecast years start from them.
#pragma once

#include <string>

class VamFile;

// Starts a record: the start time (seconds since 1970) and the options given
// after the configuration file.
void BeginRunRecord(long startSeconds, int argc, char** argv);

// Notes the size and hash of every input and output file of the run before it
// writes anything, and prints the rerun note when the VAM file is the previous
// record's result. Call after the configuration is read and the VAM file is
// open, before the first write.
void RecordFilesBefore(const VamFile& vam);

// Adds a top-level field to the record; `json` is the value as JSON text
// (a number, JsonString(...), an object). A later field of the same key
// replaces the earlier one.
void AddRunRecordField(const std::string& key, const std::string& json);

// Notes the files after the run and writes the record; false (after a
// message) when it cannot be written. The run's status is not changed by it.
bool WriteRunRecord(long endSeconds, int status);

// `text` as a JSON string literal.
std::string JsonString(const std::string& text);

// The start time of the run recorded beside `configFile` when the VAM file's
// SHA-256 `vamSha256` is that run's result, else "".
std::string PreviousRunOf(const std::string& configFile, const std::string& vamSha256);

// Where the record of the configuration `configFile` goes.
std::string RunRecordPath(const std::string& configFile);
