// The data tool's commands "replicate" and "summarize": their options checked
// and turned into requests for tools/replicate.h and tools/summarize.h.
#pragma once

#include "command_line.h"

int ReplicateCommand(const Invocation& inv);
int SummarizeCommand(const Invocation& inv);
