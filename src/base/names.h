// Matching names against listing patterns, and splitting a name from a
// trailing number.
#pragma once

#include <cstdint>
#include <string>

// Matches `name` against `pattern`: '^' stands for any one character, '*' for
// everything up to and including the first occurrence of the character after
// it (no backtracking), or for the rest of the name at the pattern's end.
// Returns 1 for a match, 0 for none, -1 for a malformed pattern ("**", "*^").
// An empty name never matches; an empty pattern matches any other name.
int NameMatch(const char* name, const char* pattern);

// 'pce3' gives the name 'pce' and returns 3; without trailing digits the name
// is the whole text and the result 1. Numbers saturate at 32767.
int16_t SplitNameNumber(const char* text, std::string* name);

// As SplitNameNumber, but returns 0 without trailing digits; when a '.' stands
// before the trailing digits, the digits before it are the first number and the
// name ends before them: 'x12.5' gives 'x', first 12, result 5. `first` is -1
// when there is no first number.
int16_t SplitNameNumbers(const char* text, std::string* name, int16_t* first);
