// Evaluating the expression of a vector or a macro fix for the current year.
#pragma once

#include <cstdint>

class Chopper;

// The text's line end and terminating zero take the last two places of the
// buffer a fix text was made for.
constexpr int kFixTextBuffer = 500;

// Evaluates `text` (of the fix described by `what`, for messages) with
// vectorFixIndex and macroFixIndex set as given, and sets *now and *before to
// its values for the current year and the year before (the missing value
// when the series has no year before). False after a message when the fix
// has no text, its text is too long for the buffer, or the evaluation fails:
// the fix is then skipped.
bool EvaluateFixText(Chopper& reader, const char* text, int16_t vectorIndex, int16_t macroIndex,
                     const char* what, float* now, float* before);
