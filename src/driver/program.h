// Program-wide scalars of the run driver. The program-wide objects themselves
// are defined, in their construction order, in program_objects.cpp.
#pragma once

#include <cstdint>
#include <string>

// The run configuration file named on the command line (default: the
// program's base name with ".cfg").
extern std::string ConfigFileName;

// 'y' while the equations run once more after a year has converged, else 'n'.
extern char FinalPass;

// Number of the declared variable that is the `fix` vector; -1 until declared.
extern int16_t fixVectorNumber;

// 1 while macro fixes are in force, else 0.
extern int MacroFixesOn;

// Number of equations of the regression coefficient file.
extern int16_t equationCount;
