// The run record "kivo-run.json", beside the configuration file (or in the
// --out folder): the program version, the options, the configuration's
// values, the start time and duration, the exit status, the reason the run
// ended and the last year it wrote, and for every input and output file its
// size and hash before and after the run. It is written "running" when a
// run has passed its start-up, "committing" just before the working copies
// are put in place and "finished" last, on every way out the program
// controls.
//
// A run that finds the record of an earlier run still "running" (that run
// died: its working copies were never put in place) says so once, removes
// those copies and keeps the NAME.bak of the stores as they are; one still
// "committing" has its remaining copies put in place first.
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

// With the stores' locks held: settles what an earlier run that did not
// finish left, as above. False after a message when it cannot.
bool TakeOverPreviousRun();

// Whether the earlier run's record said "running": the stores are then as
// they were before it, and their NAME.bak is kept as it is.
bool PreviousRunLeftStoresAlone();

// Notes the size and hash of every input and output file of the run (the
// stores' from their working copies) and prints the rerun note when the VAM
// file is the previous record's result. Call once the VAM file is open.
void RecordFilesBefore(const VamFile& vam);

// The rerun note, when the VAM file's contents are the "after" state of the
// record at `recordPath`. `known`, when given, is the file's hash by the
// hash runs record, taken already; otherwise the file is hashed only when
// the record could name it.
void NoteIfRerun(const std::string& vamFile, const std::string& recordPath,
                 const std::string* known = nullptr);

// Adds a top-level field to the record; `json` is the value as JSON text
// (a number, JsonString(...), an object). A later field of the same key
// replaces the earlier one.
void AddRunRecordField(const std::string& key, const std::string& json);

// Writes the record with the state "running", and "committing". False after
// a message naming the file.
bool WriteRunningRecord();
bool WriteCommittingRecord();
// Writes the record "running" again with the last year written, so that the
// next run can say how far a run that died got.
bool NoteYearWritten(int year);

// Notes the files after the run and writes the record "finished" with the
// status, the reason ("completed", "escape", ...) and the last year written
// (0: none). `placed` false: the working copies were not put in place, and
// the stores are as they were. False after a message naming the file.
bool FinishRunRecord(long endSeconds, int status, const char* reason, int lastYearWritten,
                     bool placed);

// `text` as a JSON string literal.
std::string JsonString(const std::string& text);

// The start time of the run recorded beside `configFile` when the VAM file
// `vamFile` holds that run's result, else "".
std::string PreviousRunOf(const std::string& configFile, const std::string& vamFile);

// Where the record of the configuration `configFile` goes.
std::string RunRecordPath(const std::string& configFile);

// The configuration file named by the record at `path`; false when there is
// no readable record.
bool RecordedConfigurationFile(const std::string& path, std::string* configFile);
