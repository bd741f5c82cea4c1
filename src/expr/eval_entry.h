// Evaluating one expression outside the fixes, for `kivo CONFIG --eval TEXT`:
// after start-up, TEXT is evaluated as in the year `year` of the run, and its
// series is printed on standard output, one "YEAR VALUE" line per period
// ("missing" for the missing value).
#pragma once

#include <cstdint>
#include <string>

// Returns 0 when the expression was evaluated, 1 after an error or Escape.
int EvaluateForYear(const std::string& text, int16_t year);
