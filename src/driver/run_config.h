// The run configuration file and the sector titles.
//
// The configuration file has exactly sixteen lines in a fixed order, each
// "label;value". The value starts after the first ';' and the blanks that
// follow it and is stored padded with blanks to its line's width:
//
//   line width setting            line width setting
//    1    76  RunTitle             9    60  VamFileName (".vam" added when no '.')
//    2     4  FirstYear           10    60  MacroBankName ("none": no macro bank)
//    3     4  LastYear            11     5  ConfigLine11 (not used)
//    4     4  ForecastYear        12     3  ConfigLine12 (not used)
//    5     4  ConfigLine5 (unused)13    60  OptimizeSpecName ("none"/empty: off)
//    6     3  UseData ('y'/'n')   14     7  StochasticRuns (real, truncated)
//    7    60  FixBankName         15     5  DrawFlag1 ('y' at the start: 1)
//    8    60  MacroFixBankName    16     5  DrawCoefficients ('y' at the start: 1)
//
// A physical line longer than kConfigLineMax characters is reported as too
// long and counted as an error; it is never split into two settings.
#pragma once

#include <cstdio>
#include <string>

#include "base/run_settings.h"

inline constexpr int kConfigLineMax = 239;

// Reads ConfigFileName ("kivo.cfg" when empty) into the run settings. Returns 0,
// or -1 when the file cannot be opened for reading and update. Errors in the
// file, and optimisation together with stochastic simulation, end the program
// with exit status 1.
int ReadConfig();

// Reads one line of `file` into `value`, padded to `width`. Returns 0, or -1
// (with its message) for a line without ';' (after a pause), a value wider than
// `width` or a line over kConfigLineMax characters, and -1 silently at the end
// of the file.
int ReadConfigLine(FILE* file, std::string* value, int width);

// Removes the blanks at the end of `text`.
void TrimTrailingBlanks(std::string* text);

// Appends "." and `extension` when `name` contains no '.'.
void EnsureExtension(std::string* name, const char* extension);

// Reads the outfix codes of "sectors.ttl" (at most 500 sectors, the code is the
// 18th character of a line; a line of any length is one sector) into OutfixCodes. A missing file
// ends the program with exit status 1; illegal codes become 'e' with a message and one pause.
int ReadSectorTitles();
