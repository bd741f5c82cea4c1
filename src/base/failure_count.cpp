/*
 * Keeps two process-wide notes on a run: a resettable count of failure messages and a flag that
 * stays set once raised.
 */
#include "base/failure_count.h"

namespace {
int g_failures = 0;
}  // namespace

void CountFailureMessage() {
  ++g_failures;
}

int FailureMessageCount() {
  return g_failures;
}

void ResetFailureMessageCount() {
  g_failures = 0;
}

namespace {
bool outputNotWritten = false;
}  // namespace

void NoteOutputNotWritten() {
  outputNotWritten = true;
}

bool OutputNotWritten() {
  return outputNotWritten;
}
