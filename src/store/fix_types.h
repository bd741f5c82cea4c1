// What the run makes of a fix's type letter and series, for the input check
// and the fix compilers, which warn of the same slips.
#pragma once

#include <string>
#include <vector>

// The letters of the vector fix types that do something else than set the
// level (every other letter sets the level).
inline constexpr char kVectorFixTypes[] = "cefghimnstw";
// The macro fix types the run applies (it passes over every other letter).
inline constexpr char kMacroFixTypes[] = "cmgioskehfntwr";

// For a capital letter whose lower case is a fix type: what the run does with
// it ("M is read as a level fix; m multiplies"). "" for any other letter.
std::string CapitalFixTypeWarning(char type, bool macro);

// The macro series whose values the run passes through the macro fixes: the
// series it sets from its equations. A macro fix on any other series never acts.
const std::vector<std::string>& MacroFixedSeries();
bool PassesMacroFixes(const std::string& series);
// The warning for a macro fix on `series` that never acts, naming the series
// that do pass through the macro fixes; "" when the series passes.
std::string IdleMacroFixWarning(const std::string& series);
