// The text form of fixes, as a user writes them by hand and as the data tool
// lists compiled banks. One fix a line; blanks separate the fields; '#'
// starts a comment; an expression is written in double quotes ("" inside
// stands for one quote); '-' is the missing value.
//
// Vector fixes (compiled into a ".fin" bank and the VAM file's "fix" vector):
//
//   VARIABLE  TARGET  TYPE  YEARS  VALUE...  [options=LETTERS]  ["EXPRESSION"]
//   pce       3       m     2020-2022  1.05 1.05 1.1
//   pce       goods   c     2021       5
//   im        all     w     2020-2021  2 2          options=s
//   pce       1       e     2020-2021  - -          "pce1 * 1.02"
//
// TARGET is a sector number, a group name or "all"; YEARS is FIRST-LAST or
// one year; there is one value per year. Types e, f and h take an
// expression, the others none.
//
// Macro fixes (compiled into a macro fix bank):
//
//   SERIES  TYPE  YEARS  VALUE...  ["EXPRESSION"]
//   invtot  m     2020-2022  1.02 1.02 1.03
//   invtot  k
//   invtot  r     rho 0.5 rs 2019
//
// A keep fix (k) acts in every year and needs no years; a rho fix (r) gives
// its rho and its last data year rs. Only the series the run passes through
// the macro fixes (store/fix_types) are ever fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/fix_bank.h"
#include "store/mac_fix_bank.h"

struct VectorFixText {
  std::string variable;
  bool isGroup = false;
  int16_t sector = 0;
  std::string group;  // a group fix's group, "all" for every sector
  char type = 0;
  int16_t fromYear = 0;
  int16_t toYear = 0;
  std::vector<float> values;  // one per year
  std::string options;
  std::string text;  // empty: none
  // Where the fix was written, for the checks against the VAM file.
  int line = 0;
  int variableColumn = 0;
  int targetColumn = 0;
  int yearsColumn = 0;
};

struct MacroFixText {
  std::string series;
  char type = 0;
  int16_t fromYear = -1;      // -1: a keep fix without years
  std::vector<float> values;  // from fromYear on; a rho fix: rho and rs
  std::string text;
  int line = 0;
  int yearsColumn = 0;
};

// Parse the text; on malformed text set *err to "FILE:LINE:COLUMN: message".
bool ParseVectorFixes(std::string_view text, std::string_view fileName,
                      std::vector<VectorFixText>* fixes, std::string* err);
bool ParseMacroFixes(std::string_view text, std::string_view fileName,
                     std::vector<MacroFixText>* fixes, std::string* err);

// The fixes as text that parses back to the same fixes, one line each.
std::string VectorFixLine(const VectorFixText& fix);

// The fix bank's record of a vector fix written as text; its group is left
// to be resolved (-1) and its chain to be linked.
Fix VectorFixRecord(const VectorFixText& fix);
std::string MacroFixLine(const MacroFixText& fix);
