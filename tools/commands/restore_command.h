// kivo-data restore RUNDIR: puts a run folder's stores back as they were
// before its first run (from NAME.orig) or before its last run (--last, from
// NAME.bak).
#pragma once

#include "commands/command_line.h"

const Command& RestoreCommand();
