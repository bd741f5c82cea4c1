// The program-wide run settings that every subsystem reads: the values of the
// run configuration file (see driver/run_config.h for its layout) and the run's
// state flags. The configuration reader fills them at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The run settings.
extern std::string RunTitle;  // 76 characters, blanks kept
extern int16_t FirstYear;
extern int16_t LastYear;
extern int16_t ForecastYear;
extern int16_t ConfigLine5;
extern char UseData;  // 'y': use the data the VAM file holds; 'n': only FirstYear's
extern std::string FixBankName;
extern std::string MacroFixBankName;
extern std::string VamFileName;
extern std::string MacroBankName;
extern int16_t ConfigLine11;
extern int16_t ConfigLine12;
extern std::string OptimizeSpecName;
extern char Optimize;  // 'y' when OptimizeSpecName names a parameter file
extern int16_t StochasticRuns;
extern int DrawFlag1;
extern int DrawCoefficients;

// Outfix code per sector from "sectors.ttl", indexed from 1 (index 0 unused):
// 'e' solved by the model, 'd' or 'i' held at the given output.
extern std::vector<char> OutfixCodes;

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
