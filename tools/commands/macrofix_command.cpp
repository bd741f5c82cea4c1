/*
 * Compiles macro fixes written as text into a bank of two files, and lists such a bank as text
 * again. MacroFixCompile checks that the target may be replaced, parses the text, lays each fix
 * out over the bank's years and commits both files before it gives any warnings. MacroFixList adds
 * a heading to the lines made by ListMacroFixes, which other code can call as well. Both
 * directions rely on series k of the ".bnk" and record k of the ".ind" being the same fix.
 */
#include "commands/macrofix_command.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_line.h"
#include "formats/file_util.h"
#include "formats/fix_text.h"
#include "images/bank_image.h"
#include "images/mac_fix_bank_writer.h"
#include "store/fix_types.h"
#include "store/mac_fix_bank.h"

namespace {

// A failure before CommitFiles leaves an existing bank as it was. Warnings come later and don't
// change the exit status.
int MacroFixCompile(const Invocation& inv) {
  const Command& c = *inv.command;
  if (!inv.has("base-year")) return UsageError(c, "--base-year is required");
  if (!inv.has("periods")) return UsageError(c, "--periods is required");
  if (!inv.has("output")) return UsageError(c, "--output is required");
  long baseYear = 0, periods = 0;
  if (IntegerOption(inv, "base-year", 1900, 9999, &baseYear) != kOk) return kUsage;
  if (IntegerOption(inv, "periods", 1, 5000, &periods) != kOk) return kUsage;
  std::string title = inv.get("title");
  if (title.size() > 79) return UsageError(c, "--title has more than 79 characters");
  const std::string& textPath = inv.args[0];
  const std::string base = BankBaseName(inv.get("output"));
  std::string text, err;
  // A bank of data series under that name (the macro bank, say) is not
  // replaced: its series are named without the ':' of a macro fix.
  VeskBankImage existing;
  // The reasons for a failed probe are dropped, because the refusals below give their own message
  // with what to do about it.
  std::string ignored;
  if (FileExists(base + ".bnk") && !ReadVeskBankImage(base, &existing, &ignored)) {
    // Nor is a file of that name that cannot be read as a bank at all (a bank
    // without its index, a damaged one, another store): it may hold data.
    std::string bytes;
    // Only a ".bnk" that can be read and has no bytes at all may be replaced here; one that fails
    // to open or holds anything is refused.
    if (!ReadWholeFile(base + ".bnk", &bytes, &ignored) || !bytes.empty())
      return Failure(base +
                     ".bnk is there and is not a macro fix bank; it is left as it is: give "
                     "another name to --output");
  } else if (FileExists(base + ".bnk")) {
    // A single series without a colon is enough to refuse: "invtot:m" passes, "gdp" does not. A
    // bank with no series passes, as there is nothing to lose.
    for (const VeskSeriesImage& s : existing.series) {
      if (s.name.find(':') != std::string::npos) continue;
      return Failure(base + ".bnk holds series such as " + s.name +
                     " and is not a macro fix bank; it is left as it is: give another name to "
                     "--output");
    }
  }
  if (!ReadWholeFile(textPath, &text, &err)) return Failure(err);
  std::vector<MacroFixText> fixes;
  if (!ParseMacroFixes(text, textPath, &fixes, &err)) return Failure(err);

  MacroFixBankImage bank;
  // The option ranges above, up to 9999 and 5000, keep both numbers within 16 bits.
  bank.baseYear = static_cast<int16_t>(baseYear);
  bank.periods = static_cast<int16_t>(periods);
  bank.title = title;
  // The last year counts the base year as the first period: 2019 with 3 periods ends in 2021.
  const long lastYear = baseYear + periods - 1;
  for (const MacroFixText& f : fixes) {
    MacroFixImage m;
    m.series = f.series;
    m.type = f.type;
    m.fromYear = f.fromYear;
    m.text = f.text;
    // Every period starts as missing, and only those the fix names are overwritten. A fix without
    // years, such as "invtot k", keeps them all missing.
    m.values.assign(static_cast<size_t>(periods), kMissingValue);
    if (f.type == 'r') {
      if (periods < 2)
        return Failure(Located(textPath, f.line, 1, "a rho fix needs a bank of 2 periods or more"));
      // A rho fix uses the first two slots for its two numbers, whatever years they would stand
      // for, which is why it needs 2 periods.
      m.values[0] = f.values[0];
      m.values[1] = f.values[1];
    } else if (f.fromYear >= 0) {
      // With fromYear 2020 and 3 values the last year is 2022. Both ends must lie within the bank,
      // or the copy below would write outside m.values.
      long to = f.fromYear + static_cast<long>(f.values.size()) - 1;
      if (f.fromYear < baseYear || to > lastYear)
        return Failure(Located(textPath, f.line, f.yearsColumn,
                               "the bank holds the years " + std::to_string(baseYear) + "-" +
                                   std::to_string(lastYear)));
      // The offset from the base year gives the first slot: in a bank from 2018 a fix from 2020
      // fills slots 2, 3 and 4.
      for (size_t k = 0; k < f.values.size(); ++k)
        m.values[static_cast<size_t>(f.fromYear - baseYear) + k] = f.values[k];
    }
    bank.fixes.push_back(std::move(m));
  }
  PendingFiles files;
  // Both files are made from the same bank and committed together, since an index from another
  // compile would pair fixes with the wrong values.
  files.Add(base + ".bnk", MacroFixBankBytes(bank));
  files.Add(base + ".ind", MacroFixIndexBytes(bank));
  if (int status = CommitFiles(&files); status != kOk) return status;
  // A type the run does not know, or a series it never passes through the
  // macro fixes, is kept, but the fix never acts.
  auto warn = [&](const MacroFixText& f, int column, const std::string& text) {
    std::fprintf(stderr, "kivo-data: warning: %s\n",
                 Located(textPath, f.line, column, text).c_str());
  };
  for (const MacroFixText& f : fixes) {
    const int typeColumn = static_cast<int>(f.series.size()) + 2;
    // The tests are chained so that a fix gets one warning at most: a capital letter first, then
    // an unknown type, and the series only when the type is a known one.
    if (const std::string capital = CapitalFixTypeWarning(f.type, true); !capital.empty()) {
      warn(f, typeColumn, capital);
    } else if (!IsMacroFixType(f.type)) {
      warn(f, typeColumn,
           std::string("type ") + f.type + " is not a macro fix type (" + MacroFixTypeLetters() +
               "); the run passes over this fix");
    } else if (const std::string idle = IdleMacroFixWarning(f.series); !idle.empty()) {
      warn(f, 1, idle);
    }
  }
  return kOk;
}

// The heading lines start with '#', so the compiler reads them as comments, while a user can copy
// the options from the first one.
int MacroFixList(const Invocation& inv) {
  const std::string base = BankBaseName(inv.args[0]);
  std::string err;
  VeskBankImage values;
  std::vector<std::string> lines;
  if (!ListMacroFixes(base, &values, &lines, &err)) return Failure(err);
  std::string out = "# Macro fixes of " + base + ": --base-year " +
                    std::to_string(values.baseYear) + " --periods " +
                    std::to_string(values.periods);
  // Blanks at the end of the stored title are dropped so that they don't show inside the quotes.
  std::string title = values.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  if (!title.empty()) out += " --title \"" + title + "\"";
  out += "\n# SERIES TYPE YEARS VALUE... [\"EXPRESSION\"]\n";
  for (const std::string& line : lines) out += line;
  // The words passed here must stay the same as those that open the listing above.
  return Emit(inv, out, "# Macro fixes of ", "a listing of a macro fix bank");
}

}  // namespace

// The index is decoded twice: with the ".bnk" for names and values, and alone for each fix's first
// year and expression. The two results are then joined by position.
bool ListMacroFixes(const std::string& base, VeskBankImage* bankValues,
                    std::vector<std::string>* lines, std::string* err) {
  std::vector<uint8_t> bnk, ind;
  if (!ReadWholeFile(base + ".bnk", &bnk, err) || !ReadWholeFile(base + ".ind", &ind, err))
    return false;
  VeskBankImage& values = *bankValues;
  if (!DecodeVeskBank(bnk, ind, base, &values, err)) return false;
  MacFixBank bank;
  std::string why, catalogue;
  if (!bank.decodeIndex(ind, &why, &catalogue)) {
    *err = base + ".ind: " + why;
    return false;
  }
  lines->clear();
  for (size_t k = 0; k < values.series.size() && k < bank.records.size(); ++k) {
    const std::string& name = values.series[k].name;
    size_t colon = name.find(':');
    // Exactly one character must follow the first colon. "invtot:m" has its colon at 6 and a size
    // of 8, so it passes; "invtot:" and "invtot:ab" become comment lines, which keep the fix
    // numbers traceable.
    if (colon == std::string::npos || colon + 2 != name.size()) {
      lines->push_back("# fix " + std::to_string(k + 1) + " (" + name +
                       ") is not named SERIES:TYPE and is left out\n");
      continue;
    }
    const MacFix& r = bank.records[k];
    const std::vector<float>& v = values.series[k].values;
    MacroFixText x;
    x.series = name.substr(0, colon);
    x.type = name[colon + 1];
    x.text = r.text;
    x.fromYear = r.fromYear;
    if (x.type == 'r') {
      // Only the first slot is listed as a value; the year comes from the index record. A series
      // without values gives 0.
      x.values = {v.size() > 0 ? v[0] : 0.0f};
      lines->push_back(MacroFixLine(x));
      continue;
    }
    // The values from the first year to the last one that is not missing.
    long from = r.fromYear - values.baseYear;
    // Missing values at the end are cut off, but those between or before given ones are kept:
    // 1.02, missing, 1.03, missing is listed as the first three. Otherwise later values would move
    // to earlier years.
    long last = -1;
    for (long i = from < 0 ? 0 : from; i < static_cast<long>(v.size()); ++i)
      if (!IsMissingValue(v[static_cast<size_t>(i)])) last = i;
    if (from < 0 || from >= static_cast<long>(v.size())) {
      // A first year outside the bank is listed as no years at all, which is also how a fix
      // compiled without years comes back.
      x.fromYear = -1;
    } else {
      // When every value from the first year on is missing, one missing value is still listed, so
      // that the fix keeps its year.
      if (last < from) last = from;
      for (long i = from; i <= last; ++i) x.values.push_back(v[static_cast<size_t>(i)]);
    }
    lines->push_back(MacroFixLine(x));
  }
  return true;
}

const Command& MacroFixCompileCommand() {
  static const Command command = {
      "macrofix",
      "compile",
      "FIXES.txt --base-year YEAR --periods N [--title TEXT] --output NAME",
      "Compile macro fixes written as text into a macro fix bank NAME.bnk + NAME.ind.",
      "\nFIXES.txt has one fix a line ('#' starts a comment):\n"
      "  SERIES TYPE YEARS VALUE... [\"EXPRESSION\"]\n"
      "  invtot  m  2020-2022  1.02 1.02 1.03\n"
      "  invtot  k\n"
      "  invtot  r  rho 0.5 rs 2019\n"
      "  invtot  e  2020-2021  1 1  \"invtot * fixval\"\n"
      "One value per year ('-' is the missing value); types e, f and h take an\n"
      "expression in double quotes. The bank's years run from --base-year for N\n"
      "periods; values outside the fix's years are missing. Only invtot, which the\n"
      "investment equation sets, passes through the macro fixes: a fix on another\n"
      "series never acts, and is compiled with a warning.\n",
      {{"base-year", true}, {"periods", true}, {"title", true}, {"output", true}},
      1,
      1,
      MacroFixCompile};
  return command;
}

const Command& MacroFixListCommand() {
  static const Command command = {
      "macrofix",
      "list",
      "NAME [--output FIXES.txt]",
      "List a macro fix bank as the text that 'macrofix compile' reads.",
      "\nThe first line names the bank's base year, periods and title; compiling the\n"
      "listing again with them gives the same files.\n",
      {{"output", true}},
      1,
      1,
      MacroFixList};
  return command;
}
