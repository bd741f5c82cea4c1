// How a run ends on disk. Installed as the exit hook, so that every way out
// (the end of the run, ESC at a pause, a signal, a fatal error, the line
// editor's interrupt key) goes through it:
//   - before the run's stores are prepared: nothing to do;
//   - at start-up (stores prepared, run not begun): the working copies are
//     removed and every store stays as it was;
//   - once the run has begun: the interrupt key first stores the macro series
//     of the years written; the fix log is closed, the VAM file's header and
//     the bank's index written, the working copies synced, the record marked
//     "committing", the copies put in place (NAME.orig once, NAME.bak), and the
//     record finished with the status the program ends with, its reason and
//     the last year written. A write of a store that failed puts nothing in
//     place: the stores stay as they were before the run.
#pragma once

// Installs the exit hook; the stores are prepared by the start-up.
void InstallRunCommit();

// The run has passed its start-up and read its coefficients: opens the fix
// log, writes the record "running" and from now on notes signals for the
// year loop. False after a message (the stores are then left as they were).
bool BeginRun();
