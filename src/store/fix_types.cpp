#include "store/fix_types.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// What a lower-case type letter does, for messages.
std::string Does(char type) {
  switch (type) {
    case 'm':
      return "multiplies";
    case 'c':
      return "adds";
    case 'e':
      return "sets the value of its expression";
    case 'f':
      return "follows its expression";
    case 'h':
      return "multiplies its expression";
    case 'n':
      return "indexes on its first year";
    case 'g':
    case 'w':
    case 't':
      return "sets a growth rate";
    default:
      return std::string("is type ") + type;
  }
}

}  // namespace

std::string CapitalFixTypeWarning(char type, bool macro) {
  if (!std::isupper(static_cast<unsigned char>(type))) return "";
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
  const char* types = macro ? kMacroFixTypes : kVectorFixTypes;
  if (std::strchr(types, lower) == nullptr) return "";
  const std::string read =
      macro ? " is no macro fix type, so the run passes over it" : " is read as a level fix";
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
