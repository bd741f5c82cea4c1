// The data tool's commands "replicate" and "summarize": their options checked
// and turned into requests for tools/replicate/replicate.h and tools/replicate/summarize.h.
#pragma once

#include "commands/command_line.h"

int ReplicateCommand(const Invocation& inv);
int SummarizeCommand(const Invocation& inv);
