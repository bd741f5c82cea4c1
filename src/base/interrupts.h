// SIGINT, SIGTERM and SIGPIPE (standard output's reader gone).
//
// During a model run the handler only notes the signal; the year loop looks
// at it between years, so a year is either written whole or not started, and
// the run then ends with status 128 + the signal (130, 143, 141) and the
// macro series of the years written stored with them. A key wait, at a
// terminal or not, ends at a noted signal as at the end of input, and the run
// goes on to that look.
//
// Before a run has begun (its start-up, or a run that writes nothing, such as
// --eval) there is nothing to keep whole: the handler removes the files named
// by RemoveAtInterrupt (the run's working copies) and ends the program at
// once with 128 + the signal.
#pragma once

#include <string>
#include <vector>

// Installs the handlers for SIGINT, SIGTERM and SIGPIPE, in the at-once mode.
void CatchRunInterrupts();

// From now on signals are only noted (true) or end the program at once
// (false). A signal noted while in the at-once mode ends it here.
void NoteInterrupts(bool noted);

// The files the at-once mode removes before it ends the program.
void RemoveAtInterrupt(const std::vector<std::string>& files);

// The signal noted since the handlers were installed, or 0.
int PendingInterrupt();

// Holds the interrupts back from now on (the program is ending and writes
// its last words) and returns the one noted or held back so far, or 0.
int HoldInterrupts();
