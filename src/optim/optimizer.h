// The coefficient optimiser: it searches for values of the coefficients named
// in the parameter file (ParamList) that make the objective lowest, each
// evaluation a whole trial run of the model with the trial coefficients in
// CoefTable.
//
// The search probes every parameter by its step, then runs a downhill simplex
// search (optim/simplex.h), and repeats both until probing no longer beats the
// search's result by more than 1%. It reports the old and new values on
// standard output and in "Changes.chg", installs the new values, writes them
// as a coefficient file and waits for a key. The simplex search's progress
// lines also go to "Amoeba.chk".
#pragma once

#include "optim/simplex.h"

// One trial run of the model with the coefficients in CoefTable; it leaves the
// objective's value in objectiveValue. The model run supplies it.
using TrialRun = void (*)();

// The objective's value after the last trial run; 0 at program start.
extern float objectiveValue;

// The whole optimisation, each evaluation a call of `run`. 0, or -1 when the
// first probes find no significant change (the coefficients are put back as
// they were) or when the coefficient file cannot be written (after the report
// and the installation of the result). The caller resolves the objective
// before (ObjectiveTarget).
int optimize(TrialRun run);

// Puts `point` (parameters 1..n) into CoefTable, runs the trial run given to
// optimize and returns objectiveValue; a value that is no finite number counts
// as the largest float, worse than any other.
float objective(const SimplexPoint& point);

// Seconds on a steady clock, for the line that gives the search's time; tests
// install their own (nullptr restores the system's).
using OptimizerClock = double (*)();
void SetOptimizerClock(OptimizerClock clock);
