// The input check of the fixes themselves: every vector fix against the VAM
// file, groups.bin and the model, every macro fix against the macro bank, and
// every expression against the names the run knows. Each finding names the
// fix by its number and what it fixes.
#pragma once

#include "driver/input_check.h"

void CheckFixDefinitions(CheckInputs& inputs, CheckReport& report);
// A vector fix whose years the run never applies it in: all outside the run's
// years, or all within its vector's data years ("lastdata", with UseData y).
// Runs after "lastdata" is read.
void CheckFixYears(CheckInputs& inputs, CheckReport& report);
