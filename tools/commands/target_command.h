// kivo-data target: the path of an instrument that makes a target series
// follow a given path (tools/replicate/target_search.h), as a table.
#pragma once

#include "commands/command_line.h"

const Command& TargetCommand();
