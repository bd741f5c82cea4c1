// What the run makes of a fix's type letter and series, for the input check
// and the fix compilers, which warn of the same slips.
#pragma once

#include <string>
#include <vector>

// One fix type: its letter, the fixes it acts on, what it needs and how the
// run treats its value. Adding a type means a row here and its code in the
// fix application (fixes/vector_fixes.cpp, fixes/macro_fixes.cpp).
struct FixType {
  char letter;
  bool vector;      // a vector fix type; every other letter sets a vector's level
  bool macro;       // a macro fix type; the run passes over every other letter
  bool expression;  // needs an expression text; the other types take none
  // When a vector fix of this type tests its value for the missing value:
  // 'a' always, 's' as a group fix with option s, 0 never (the value is then
  // used as a number).
  char testsMissing;
  // What a group fix of this type does with option s, member by member
  // besides m, n and f, which treat every member themselves: 'g' grows each
  // member from its value of the year before, 'i' indexes each on its first
  // year; 0 for the types whose option s changes nothing or leaves the group
  // alone (a level).
  char groupEach;
  const char* does;  // what it does, for messages; null for "is type X"
};

// Every fix type, in the order the messages list the macro types.
const std::vector<FixType>& FixTypes();
// The row of a lower-case letter, or null.
const FixType* FindFixType(char letter);
bool IsVectorFixType(char letter);
bool IsMacroFixType(char letter);
bool FixTypeTakesExpression(char letter);
// The groupEach of a letter, 0 for one not in the table.
char GroupEachRule(char letter);
// Whether a vector fix of this type tests its value for the missing value.
bool VectorFixTestsMissing(char letter, bool group, bool eachOption);
// The macro fix type letters in table order, for messages ("cmgio...").
const std::string& MacroFixTypeLetters();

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
