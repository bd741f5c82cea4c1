// The input check of the regression coefficient files "heart.dim" and
// "heart.dat", and of the optimisation parameter file the configuration names.
#pragma once

#include "driver/input_check.h"

// "heart.dim": the count and one type-and-count line per equation; "heart.dat":
// one block per equation with strict numbers, in the order of "heart.dim".
void CheckCoefficientFiles(CheckInputs& inputs, CheckReport& report);
// The optimisation parameter file, when line 13 names one: its objective (a
// macro series or vector element of the model), equation names, steps and
// MaxParameters.
void CheckOptimisationFile(CheckInputs& inputs, CheckReport& report);
