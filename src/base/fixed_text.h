// Number fields written as printf writes them in the C locale, without
// printf's format parsing: for lines printed many times per run.
#pragma once

#include <cstddef>

// Writes `value` as "%*d" with `width` into [out, end); returns the end of
// what was written, or null when it does not fit.
char* PutInt(char* out, char* end, int value, int width);

// Writes `value` as "%*.*f" with `width` and `precision` into [out, end);
// returns the end of what was written, or null when it does not fit.
char* PutFixed(char* out, char* end, double value, int width, int precision);

// The same for a float: printf's digits without its general conversion for
// precisions 1 to 3 (others go the double's way).
char* PutFixed(char* out, char* end, float value, int width, int precision);

// Writes the text of `n` bytes into [out, end); null when it does not fit.
char* PutText(char* out, char* end, const char* text, std::size_t n);
