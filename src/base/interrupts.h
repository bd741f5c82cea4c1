// SIGINT, SIGTERM and SIGPIPE (standard output's reader gone) during a model
// run. Outside a key wait the handler only notes the signal; the year loop
// looks at it between years, so a year is either written whole or not
// started, and the run then ends with status 128 + the signal (130, 143, 141). During a key wait at
// a terminal, where nothing is being written, the terminal's mode is restored and the signal ends
// the program at once, as it would without a handler.
#pragma once

// Installs the handlers for SIGINT, SIGTERM and SIGPIPE.
void CatchRunInterrupts();

// The signal noted since the handlers were installed, or 0.
int PendingInterrupt();

// Ends the program by the signal noted, if any, as it would end without a
// handler (the terminal's mode restored first). A key wait at a terminal
// calls it once raw mode is on: a signal that came after the year loop's last
// look but before the wait would otherwise be noted and the wait go on.
void EndIfInterrupted();
