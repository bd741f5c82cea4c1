// The input check of the model's fixed-name text files: "sectors.ttl",
// "triang.iv", "PCESpread.dat", "lastdata", "pce.eqn" and "import.eqn", and the
// forecast year against the last-data years.
#pragma once

#include "driver/input_check.h"

// Every line's outfix code (the 18th character) is e, d or i; one line per sector.
void CheckSectorTitles(CheckInputs& inputs, CheckReport& report);
// Each sector of AM exactly once.
void CheckSolutionOrder(CheckInputs& inputs, CheckReport& report);
// One share per sector; shares that do not sum to 1 are a warning.
void CheckConsumptionSpread(CheckInputs& inputs, CheckReport& report);
// Each line a declared variable and a year; records the years.
void CheckLastData(CheckInputs& inputs, CheckReport& report);
// Header, equation blocks, strict numbers, columns inside the matrix, counts.
void CheckEquationFiles(CheckInputs& inputs, CheckReport& report);
// The forecast year against the last-data years of the variables the
// equations use: after them is an error, before the end of the data a warning.
void CheckForecastYear(CheckInputs& inputs, CheckReport& report);
