// kivo-data fit: how well the model tracks the history of a run folder
// (tools/replicate/model_fit.h).
#pragma once

#include "commands/command_line.h"

const Command& FitCommand();
