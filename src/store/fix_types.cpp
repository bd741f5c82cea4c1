/*
 * Holds one table of fix types and derives from it the questions and warnings about a type letter.
 * The predicates look a letter up by way of FindFixType and answer no, or 0, for one that has no
 * row, so callers need not check the letter first. The warnings return an empty string when there
 * is nothing to say. A second short list names the macro series that pass through the fixes, and
 * the idle-fix warning is built from it.
 */
#include "store/fix_types.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kGrowth = "sets a growth rate";

// What a lower-case type letter does, for messages.
std::string Does(char type) {
  // Types without a description fall back on their letter, so 'k' gives "is type k".
  const FixType* t = FindFixType(type);
  return t != nullptr && t->does != nullptr ? t->does : std::string("is type ") + type;
}

}  // namespace

const std::vector<FixType>& FixTypes() {
  // letter, vector, macro, expression, tests missing, group each, does
  static const std::vector<FixType> kTypes = {
      {'c', true, true, false, 0, 0, "adds"},
      {'m', true, true, false, 0, 0, "multiplies"},
      {'g', true, true, false, 0, 'g', kGrowth},
      {'i', true, true, false, 's', 'i', nullptr},
      {'o', false, true, false, 0, 0, nullptr},
      {'s', true, true, false, 0, 'g', nullptr},
      {'k', false, true, false, 0, 0, nullptr},
      {'e', true, true, true, 'a', 0, "sets the value of its expression"},
      {'h', true, true, true, 'a', 0, "multiplies its expression"},
      {'f', true, true, true, 0, 0, "follows its expression"},
      {'n', true, true, false, 'a', 0, "indexes on its first year"},
      {'t', true, true, false, 0, 'g', kGrowth},
      {'w', true, true, false, 0, 'g', kGrowth},
      {'r', false, true, false, 0, 0, nullptr},
  };
  return kTypes;
}

const FixType* FindFixType(char letter) {
  for (const FixType& t : FixTypes())
    if (t.letter == letter) return &t;
  return nullptr;
}

bool IsVectorFixType(char letter) {
  const FixType* t = FindFixType(letter);
  return t != nullptr && t->vector;
}

bool IsMacroFixType(char letter) {
  const FixType* t = FindFixType(letter);
  return t != nullptr && t->macro;
}

bool FixTypeTakesExpression(char letter) {
  const FixType* t = FindFixType(letter);
  return t != nullptr && t->expression;
}

char GroupEachRule(char letter) {
  const FixType* t = FindFixType(letter);
  return t != nullptr ? t->groupEach : 0;
}

bool VectorFixTestsMissing(char letter, bool group, bool eachOption) {
  const FixType* t = FindFixType(letter);
  if (t == nullptr || !t->vector) return false;
  // 'e' tests in every case, 'i' only as a group fix with the option set, and 'c' not at all.
  return t->testsMissing == 'a' || (t->testsMissing == 's' && group && eachOption);
}

const std::string& MacroFixTypeLetters() {
  // Collected once from the table, which gives "cmgioskehfntwr" with the present rows.
  static const std::string kLetters = [] {
    std::string s;
    for (const FixType& t : FixTypes())
      if (t.macro) s += t.letter;
    return s;
  }();
  return kLetters;
}

std::string CapitalFixTypeWarning(char type, bool macro) {
  // The cast matters because isupper is undefined for negative values, which a plain char above
  // 127 can have.
  if (!std::isupper(static_cast<unsigned char>(type))) return "";
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
  // The lower-case letter must be a type of the same kind of fix: 'K' draws a warning for macro
  // fixes but none for vector fixes, where k is no type.
  if (!(macro ? IsMacroFixType(lower) : IsVectorFixType(lower))) return "";
  const std::string read =
      macro ? " is no macro fix type, so the run passes over it" : " is read as a level fix";
  // A vector 'M' gives "M is read as a level fix; m multiplies (only lower case counts)".
  return std::string(1, type) + read + "; " + std::string(1, lower) + " " + Does(lower) +
         " (only lower case counts)";
}

const std::vector<std::string>& MacroFixedSeries() {
  static const std::vector<std::string> kSeries = {"invtot"};
  return kSeries;
}

bool PassesMacroFixes(const std::string& series) {
  const std::vector<std::string>& s = MacroFixedSeries();
  return std::find(s.begin(), s.end(), series) != s.end();
}

std::string IdleMacroFixWarning(const std::string& series) {
  if (PassesMacroFixes(series)) return "";
  std::string list;
  const std::vector<std::string>& s = MacroFixedSeries();
  for (size_t i = 0; i < s.size(); ++i)
    list += (i == 0 ? "" : i + 1 == s.size() ? " and " : ", ") + s[i];
  return "the run passes no value of " + series +
         " through the macro fixes, so the fix never acts; the series that pass through them: " +
         list;
}
