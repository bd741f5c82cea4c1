// SIGINT, SIGTERM and SIGPIPE (standard output's reader gone) during a model
// run. The handler only notes the signal; the year loop looks at it between
// years, so a year is either written whole or not started, and the run then
// ends with status 128 + the signal (130, 143, 141) and the macro series of
// the years written stored with them. A key wait, at a terminal or not, ends
// at a noted signal as at the end of input, and the run goes on to that look.
#pragma once

// Installs the handlers for SIGINT, SIGTERM and SIGPIPE.
void CatchRunInterrupts();

// The signal noted since the handlers were installed, or 0.
int PendingInterrupt();
