// The expression evaluator. An expression is computed as a series: one value
// for every annual period from the evaluation start (the macro bank's start
// date) through the year being solved, N = periodCount values in all. Position
// 0 is the start, position N-1 the year being solved. Every operation works
// element by element, and the missing value marks unknown elements.
//
//   expression = [ '+' | '-' ] term { ( '+' | '-' ) term }
//   term       = operand { ( '*' | '/' ) operand }
//   operand    = number | name [ '[' lag ']' | '{' date '}' ] | '(' expression ')'
//              | '@' function '(' arguments ')'
//
// An expression ends at the end of the input, at an end of line, or at ) , ; =.
// An end of line after + - * / or before anything has been read continues the
// expression on the next line, typed at the console once the text is used up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/missing_value.h"

class Chopper;

// The expression language's test of the missing value: 1 when v is missing
// (IsMissingValue), else 0.
inline int isMissing(float v) {
  return IsMissingValue(v) ? 1 : 0;
}

// The evaluation context shared with the fix applications: the vector fix and
// the macro fix whose expression is being evaluated, -1 when none.
extern int16_t vectorFixIndex;
extern int16_t macroFixIndex;

// End codes of evaluate besides the token kinds 'e', 'f', ')', ',', ';', '='.
constexpr int16_t kEndEscape = 27;
constexpr int16_t kEndError = -1;

// The number of periods N of a series: periodCount, and at least 1.
int16_t SeriesLength();

// Reads one expression from `reader` and leaves its series in the first N
// entries of `result` (made at least N long). Returns the end code: the token
// that ended the expression ('e', 'f', ')', ',', ';', '='; the last four are
// consumed), 27 when the user pressed Escape after an unknown name, or -1
// after an error, which has been reported.
int16_t evaluate(Chopper& reader, std::vector<float>& result);

// Looks up `name` as an operand (fixval, a bound macro series, a VAM series
// or a series of the VAM file's companion bank) into `x` (N values). Not
// found: unless `quiet`, "%s can't be found." on the console; `x` is then all
// missing and the result false.
bool readOperand(const std::string& name, std::vector<float>& x, bool quiet);

// Reads what may follow a found name: '[' lag ']' or '{' date '}'; any other
// token is handed back to the reader.
void readSuffix(Chopper& reader, std::vector<float>& x);

// Moves a series that starts at (year, period) so that it starts at the
// evaluation start; positions with no value become missing. `x` then holds N
// values.
void alignSeries(std::vector<float>& x, int year, int period);
