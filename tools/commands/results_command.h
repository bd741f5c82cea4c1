// kivo-data results RUNDIR: the table of GDP and its components by year that
// a sample run prints at its end.
#pragma once

#include "commands/command_line.h"

const Command& ResultsCommand();
