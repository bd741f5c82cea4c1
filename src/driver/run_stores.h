// The stores a run writes (the VAM file, the macro bank's ".bnk" and ".ind")
// and what becomes of them. A run never writes a store in place: after the
// configuration is read it takes the stores' locks (one run at a time),
// copies each store to a working copy beside it and opens the working copy
// under the store's own name. On every way out the program controls, the
// working copies are synced and put in place together; a run that stops at
// start-up, or dies, leaves every store as it was.
//
// Before a store is first replaced in a folder it is kept as NAME.orig (the
// data before the folder's first run), and before every replacement as
// NAME.bak (the data before the last run) unless --no-backup.
//
// With --out DIR the working copies and the results go into DIR, and the
// folder's own stores are only read.
#pragma once

#include <string>
#include <vector>

#include "store/store_files.h"

struct RunStore {
  std::string name;     // as the run opens it ("hist.vam")
  std::string target;   // where its result goes: the name, or DIR/NAME with --out
  std::string working;  // the working copy, beside the target
  FileDigest before;  // of the store as the run found it
};

// After the configuration is read: takes the locks, settles what an earlier
// run that did not finish left (see run_record.h), makes the working copies
// and redirects the stores to them. 0, or -1 after a message with no store
// touched.
int PrepareRunStores();

// The stores of the run, once prepared (empty before, and for --eval).
const std::vector<RunStore>& RunStores();

// The folder that receives the run's results and record: "" for the
// configuration's own, else the --out folder.
const std::string& RunOutFolder();

// A file the start-up made (an empty "groups.bin"): removed again when the
// run's stores are not put in place, and by a signal before the run begins.
void RemoveIfRunStops(const std::string& file);

// Removes the working copies: every store stays as it was.
void AbandonRunStores();

// Lets the stores go: another run may take them from now on. The end of the
// process does it too.
void ReleaseStoreLocks();

// Syncs every working copy; false with *err naming the file.
bool SyncRunStores(std::string* err);

// Puts every working copy in place, keeping the store as NAME.orig once and,
// with `keepBackups`, as NAME.bak. False with *err at the first that fails
// (the ones before it are in place; the run record says which are left).
bool PutRunStoresInPlace(bool keepBackups, std::string* err);

// Puts `working` in place of `target` as PutRunStoresInPlace does for one.
bool ReplaceStore(const std::string& working, const std::string& target, bool keepBackup,
                  std::string* err);
