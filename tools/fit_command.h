// kivo-data fit: how well the model tracks the history of a run folder
// (tools/model_fit.h).
#pragma once

#include "command_line.h"

const Command& FitCommand();
