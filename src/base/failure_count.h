// Counts the failure messages of a run (a series not found, a vector that
// cannot be read or written, a solver that does not converge, an unknown
// equation type, ...). The message paths bump the count; `kivo CONFIG
// --strict` ends a completed run that printed any with status 5.
#pragma once

void CountFailureMessage();
int FailureMessageCount();
void ResetFailureMessageCount();

// An output file of the run (the fix log, Amoeba.chk, Changes.chg) that could
// not be written whole: the message names it, and the run ends with status 1
// however it otherwise ends.
void NoteOutputNotWritten();
bool OutputNotWritten();
