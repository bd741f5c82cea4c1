/*
 * Checks the vector and macro fix banks for fixes that the run would fail on, misread, ask about
 * at the console or never apply. CheckFixDefinitions gathers the names an expression may use and
 * hands them to the two bank checks, which send each expression text through a token scan.
 * CheckFixYears is a pass of its own that compares the fixes' years with the run's years and with
 * the last data years, so inputs.lastData must be filled before it for the data comparison to find
 * anything. A bank that cannot be read or decoded is passed over without a finding here.
 */
#include "driver/fix_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "store/fix_bank.h"
#include "store/fix_types.h"
#include "store/group_home.h"
#include "store/mac_fix_bank.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"

namespace {

// The vectors the model applies fixes to.
const std::set<std::string> kFixedVectors = {"pce", "im"};

// Appends to *bytes, so callers pass an empty vector. False means the file could not be opened; a
// read that stops early still returns true with the bytes it got.
bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

// The names an expression may use: the VAM file's entries (an element is the
// entry's name with its number), the macro bank's and the companion bank's
// series, the groups and fixval.
struct KnownNames {
  // Borrowed, not owned. It may be null, and then no vector or element name is known.
  const VamFile* vam = nullptr;
  std::set<std::string> series;
  std::set<std::string> groups;

  bool knows(const std::string& name) const {
    if (name == "fixval" || series.count(name) || groups.count(name)) return true;
    if (vam != nullptr && vam->find(name) >= 0) return true;  // a whole vector, as @csum takes
    // pce12, AM3.4: the stem before the numbers.
    size_t end = name.size();
    // Walks back over digits and dots: "pce12" leaves "pce" and "AM3.4" leaves "AM".
    while (end > 0 &&
           (std::isdigit(static_cast<unsigned char>(name[end - 1])) || name[end - 1] == '.'))
      --end;
    // Without a trailing number the whole name has already been tried, so the answer is no. Only
    // the stem is looked up; the element number is not compared with the vector's length.
    return vam != nullptr && end < name.size() && vam->find(name.substr(0, end)) >= 0;
  }
};

void AddSeries(const std::string& bankName, std::set<std::string>* series) {
  if (bankName.empty() || bankName == "none") return;
  // The file is probed first so that a VeskBank is built only for a bank that is there. A missing
  // bank adds no names and gives no finding.
  std::string probe = bankName + ".bnk";
  if (std::FILE* f = std::fopen(probe.c_str(), "rb")) {
    std::fclose(f);
  } else {
    return;
  }
  VeskBank bank(bankName);
  if (!bank.isOpen()) return;
  for (int k = 0; k < bank.count; ++k) series->insert(bank.seriesName(k));
}

// Names without their '@'. The message in ExpressionProblem lists the same functions by hand, so a
// new one goes in both places.
const std::set<std::string> kFunctions = {"csum", "cum",  "exp",  "log",   "sin",
                                          "fabs", "sq",   "sqrt", "pct",   "pos",
                                          "pow",  "peak", "rand", "round", "ifpos"};

// What is wrong with an expression text: nothing (problem empty), something
// that makes it fail at every application (an error), or something for which
// the run asks at the console (a warning: the rest of an unfinished
// expression, or the value of a name it cannot find).
struct ExpressionFinding {
  std::string problem;
  bool console = false;
};

// Scans with one state: either an operand is wanted, or an operator or the end. In "2*(pce1+" the
// 2 satisfies the first want, '*' opens a new one, '(' is stacked, pce1 satisfies it and '+' opens
// another. The text ends there with an operand wanted and a bracket open, so it is unfinished,
// which is a warning. A token that cannot stand where it does stops the scan and is an error.
ExpressionFinding ExpressionProblem(const std::string& text, const KnownNames& known) {
  std::string buffer = text + "\n";
  Chopper reader;
  reader.setInput(buffer.c_str());
  std::vector<int> open;  // the '(' and '[' not yet closed
  bool operand = true;    // a number, a name or '(' is wanted next
  bool afterAt = false;
  bool ownName = false;  // the next name is the first argument of @cum or @peak
  int tokens = 0;
  std::string token, unknown;
  ExpressionFinding found;
  auto fail = [&](const std::string& why) { found.problem = why; };
  for (;;) {
    int kind = reader.nextToken(&token);
    // The kinds 'e' and 'f' end the scan and are not counted, so a text that holds nothing else
    // leaves tokens at 0.
    if (kind == 'e' || kind == 'f') break;
    ++tokens;
    if (afterAt) {
      afterAt = false;
      if (kind != 'a' || !kFunctions.count(token)) {
        fail("@" + (kind == 'a' ? token : std::string()) + " is no function (there are @" +
             "csum, @cum, @exp, @fabs, @ifpos, @log, @peak, @pct, @pos, @pow, @rand, @round, "
             "@sin, @sq and @sqrt)");
        break;
      }
      // The first argument of these two functions may be a name that no bank holds, so it must
      // escape the test for unknown names.
      ownName = token == "cum" || token == "peak";
      operand = false;  // a function's value, once its arguments are read
      continue;
    }
    // Accepted only where an operand may start. After a complete value an '@' falls through to the
    // operator branch and is an error.
    if (kind == '@' && operand) {
      afterAt = true;
      continue;
    }
    if (operand) {
      if (kind == 'a') {
        // Only the first unknown name is kept, and the scan goes on, because a syntax error
        // further along matters more.
        if (!ownName && !known.knows(token) && unknown.empty()) unknown = token;
        ownName = false;
        operand = false;
      } else if (kind == 'n') {
        operand = false;
      } else if (kind == '(' || kind == '[') {
        open.push_back(kind);
      } else if (kind == '-' || kind == '+') {
        // a sign
      } else {
        fail(Quoted(token.empty() ? std::string(1, static_cast<char>(kind)) : token) +
             " stands where a number, a name or '(' is wanted");
        break;
      }
      continue;
    }
    // The mark lasts for one token after the function's name. In "@cum(x" the name sets it, the
    // '(' passes it on, and x uses it up; any other token drops it.
    const bool arguments = ownName;
    ownName = false;
    if (kind == '+' || kind == '-' || kind == '*' || kind == '/') {
      operand = true;
    } else if (kind == '(' || kind == '[') {
      // a function's arguments, or an element's index
      open.push_back(kind);
      operand = true;
      ownName = arguments && kind == '(';
    } else if (kind == ',' && !open.empty()) {
      // A comma counts only inside an open bracket, where it asks for the next argument. Outside
      // one it is an error.
      operand = true;
    } else if (kind == ')' || kind == ']') {
      const int want = kind == ')' ? '(' : '[';
      // A closing bracket gets here only after a complete value, so an empty "()" is refused by
      // the operand branch. It must also match the latest open one: in "(a[1)" the ')' meets '['
      // and fails.
      if (open.empty() || open.back() != want) {
        fail(std::string("a '") + static_cast<char>(kind) + "' without its '" +
             static_cast<char>(want) + "'");
        break;
      }
      open.pop_back();
    } else {
      fail(Quoted(token.empty() ? std::string(1, static_cast<char>(kind)) : token) +
           " stands where an operator or the end is wanted");
      break;
    }
  }
  static const char kNothing[] = "";
  reader.setInput(kNothing);
  if (!found.problem.empty()) return found;
  // Set in advance for the two console cases, and taken back when the text is empty, which is an
  // error, or has nothing wrong. An unfinished text is named before an unknown name, so one
  // finding is given.
  found.console = true;
  if (tokens == 0) {
    found = {"it is empty", false};
  } else if (operand || afterAt || !open.empty()) {
    found.problem = "it is unfinished, so the run asks for the rest at the console";
  } else if (!unknown.empty()) {
    found.problem = "it names " + unknown +
                    ", which neither the VAM file nor a bank holds, so the run asks "
                    "for its value at the console";
  } else {
    found.console = false;
  }
  return found;
}

// Adds what is wrong with a fix's expression to the report.
void ReportExpression(const std::string& file, const std::string& what, const char* text,
                      const KnownNames& known, CheckReport& report) {
  ExpressionFinding e = ExpressionProblem(text, known);
  if (e.problem.empty()) return;
  const std::string message = what + "its expression " + Quoted(text) + ": " + e.problem;
  if (e.console) {
    report.Warning(file, 0, 0, message);
  } else {
    report.Error(file, 0, 0, message + "; it cannot be evaluated");
  }
}

void CheckVectorFixes(CheckInputs& inputs, CheckReport& report, const KnownNames& known,
                      const GroupHome& groups) {
  const CheckedConfig& config = inputs.config;
  // Without a fix bank name or an opened VAM file there is nothing to compare the fixes with.
  if (!config.present[6] || config.fixBank.empty() || !inputs.vam) return;
  const std::string fin = config.fixBank + ".fin";
  std::vector<uint8_t> bytes;
  if (!ReadAll(fin, &bytes)) return;  // reported with the banks
  const VamFile& vam = *inputs.vam;
  FixBank bank;
  std::string why;
  if (!bank.decode(bytes, vam.nvecs, vam.fileName, &why)) return;  // reported with the banks
  // Turns the chains round: each variable's chain is followed from its head until a negative
  // index, and every fix met is marked with that variable. A fix still at -1 afterwards is on no
  // chain.
  std::vector<int> owner(bank.count, -1);
  for (int d = 0; d < vam.nvecs; ++d)
    for (int i = bank.head(d); i >= 0; i = bank.fixes[static_cast<size_t>(i)].next)
      owner[static_cast<size_t>(i)] = d;
  // Fix i, counted from 0, keeps its yearly values in element i + 1 of the vector fix, so that
  // vector needs an element for each fix. A missing entry, or one with more than one column,
  // counts as having none.
  int fixEntry = vam.find("fix");
  int fixElements = fixEntry >= 0 && vam.cols[fixEntry] == 1 ? vam.rows[fixEntry] : 0;
  if (bank.count > fixElements) {
    report.Error(fin, 0, 0,
                 "it holds " + std::to_string(bank.count) + " fixes but the vector fix of " +
                     vam.fileName + " has " + std::to_string(fixElements) +
                     " elements, one per fix; make fix longer in the layout");
  }
  // The first tests end the work on a fix that has no usable variable. The later ones, on sector,
  // group, years, values and expression, do not exclude each other, so one fix can give several
  // findings.
  for (int i = 0; i < bank.count; ++i) {
    const Fix& f = bank.fixes[static_cast<size_t>(i)];
    int d = owner[static_cast<size_t>(i)];
    std::string variable = d >= 0 ? vam.entryName(d) : "?";
    // Fixes are numbered from 1 in messages, and a zero type is shown as '?' so that no null
    // character gets into the text.
    std::string what = "fix " + std::to_string(i + 1) + " (" + variable + " " +
                       (f.isGroup ? f.groupName : std::to_string(f.sector)) + " " +
                       std::string(1, f.type ? f.type : '?') + "): ";
    if (d < 0) {
      report.Warning(fin, 0, 0, what + "it is on no variable's chain and is never applied");
      continue;
    }
    if (vam.cols[d] != 1 || vam.typeOf(d) == 'p') {
      report.Error(fin, 0, 0, what + variable + " is not a vector of " + vam.fileName);
      continue;
    }
    if (const std::string capital = CapitalFixTypeWarning(f.type, false); !capital.empty()) {
      report.Warning(fin, 0, 0, what + capital);
    }
    // The message names the vectors of kFixedVectors in words, so the two must be changed
    // together.
    if (!kFixedVectors.count(variable)) {
      report.Warning(fin, 0, 0,
                     what + "the model applies fixes to pce and im only, so it is never applied");
    }
    const int rows = vam.rows[d];
    if (f.isGroup == 0 && (f.sector < 1 || f.sector > rows)) {
      report.Error(fin, 0, 0,
                   what + "sector " + std::to_string(f.sector) + " is outside " + variable +
                       "'s sectors 1 to " + std::to_string(rows));
    }
    // The group "all" needs no definition and is not looked up.
    if (f.isGroup != 0 && f.groupName != "all") {
      int g = groups.find(f.groupName);
      if (g < 0) {
        report.Error(fin, 0, 0,
                     what + "the group " + f.groupName + " is not defined in groups.bin");
      } else {
        for (int16_t m : groups.defns[static_cast<size_t>(g)].members) {
          if (m >= 1 && m <= rows) continue;
          report.Error(fin, 0, 0,
                       what + "the group " + f.groupName + " holds sector " + std::to_string(m) +
                           ", outside " + variable + "'s sectors 1 to " + std::to_string(rows));
          // One member outside the range is enough; the others of the same group are not listed.
          break;
        }
      }
    }
    // These are the years the VAM file holds, not the years of the run, which CheckFixYears looks
    // at. With a file of 2000 to 2030, a fix for 2025-2035 is an error here.
    if (f.fromYear > f.toYear || f.fromYear < inputs.vamFirstYear ||
        f.toYear > inputs.vamLastYear) {
      report.Error(fin, 0, 0,
                   what + "its years " + std::to_string(f.fromYear) + "-" +
                       std::to_string(f.toYear) + " are not within the years " +
                       std::to_string(inputs.vamFirstYear) + "-" +
                       std::to_string(inputs.vamLastYear) + " of " + vam.fileName);
    }
    // Only the index and expression types test their value for the missing
    // value; the others would use -1e-6 as a number.
    bool testsMissing = VectorFixTestsMissing(f.type, f.isGroup != 0, FixBank::hasOption(f, 's'));
    // The years are cut to those of the VAM file, and a fix beyond the vector's elements is left
    // out, so no value is asked for that the file does not hold. Both cases have been reported
    // above.
    for (int y = std::max<int>(f.fromYear, inputs.vamFirstYear);
         !testsMissing && i < fixElements && y <= std::min<int>(f.toYear, inputs.vamLastYear);
         ++y) {
      float v = 0;
      // A value that cannot be read is skipped like one that is not missing. The first missing
      // year ends the loop, so a fix gets one such warning at most.
      if (inputs.vam->GetVecElement("fix", static_cast<int16_t>(i + 1), static_cast<int16_t>(y),
                                    &v) != 0 ||
          !isMissing(v))
        continue;
      report.Warning(fin, 0, 0,
                     what + "its value of " + std::to_string(y) + " is missing, and type " +
                         std::string(1, f.type) + " uses it as the number -0.000001");
      break;
    }
    // A text on a type that needs none is still checked; only a type that takes an expression must
    // have one.
    const char* text = bank.fixText(i);
    if (FixTypeTakesExpression(f.type) && text == nullptr) {
      report.Error(
          fin, 0, 0,
          what + "type " + std::string(1, f.type) + " needs an expression and it has none");
    } else if (text != nullptr) {
      ReportExpression(fin, what, text, known, report);
    }
  }
}

void CheckMacroFixes(CheckInputs& inputs, CheckReport& report, const KnownNames& known) {
  const CheckedConfig& config = inputs.config;
  const std::string& name = config.macroFixBank;
  // Without a macro bank the run does not look for the macro fix bank.
  if (!config.present[7] || name.empty() || name == "none" || config.macroBank == "none") return;
  // A bank its reader refuses is reported with the banks.
  std::vector<uint8_t> index;
  std::string why, catalogue;
  MacFixBank probe;
  // The index is decoded on a trial object first, so the real open below is reached only with an
  // index that decodes.
  if (!ReadAll(name + ".ind", &index) || !probe.decodeIndex(index, &why, &catalogue)) return;
  // Lives to the end of the function, so it covers the open and the reading of every fix.
  ScopedConsole quiet;
  MacFixBank bank;
  if (bank.open(name) != 0) return;
  // Filled from the macro bank alone. The series in `known` include those of the companion bank,
  // which would hide a fix whose series the macro bank lacks.
  std::set<std::string> series;
  AddSeries(config.macroBank, &series);
  for (int k = 0; k < bank.count; ++k) {
    std::string full;
    bank.fixName(k, &full);
    std::string what = "macro fix " + std::to_string(k + 1) + " (" + full + "): ";
    size_t colon = full.find(':');
    // The first colon must be the last character but one: in "gdp:c" it has index 3 and the length
    // is 5. Both "gdp:" and "gdp:cc" fail.
    if (colon == std::string::npos || colon + 2 != full.size()) {
      report.Error(name + ".ind", 0, 0,
                   what + "its name is not SERIES:TYPE, so it is never applied");
      continue;
    }
    std::string s = full.substr(0, colon);
    char type = full[colon + 1];
    if (const std::string capital = CapitalFixTypeWarning(type, true); !capital.empty()) {
      report.Warning(name + ".ind", 0, 0, what + capital);
      // Unlike in the vector check, a capital type ends the work on this fix, so its series and
      // expression are not looked at.
      continue;
    }
    if (!IsMacroFixType(type)) {
      report.Warning(name + ".ind", 0, 0,
                     what + "type " + std::string(1, type) + " is not a macro fix type (" +
                         MacroFixTypeLetters() + "), so the run passes over it");
      continue;
    }
    // A missing series is a warning and the expression is still checked. A series for which
    // IdleMacroFixWarning has a text gives an error and ends the work on the fix.
    if (!series.count(s)) {
      report.Warning(name + ".ind", 0, 0,
                     what + "the macro bank " + config.macroBank + " has no series " + s +
                         ", so the fix is left out");
    } else if (const std::string idle = IdleMacroFixWarning(s); !idle.empty()) {
      report.Error(name + ".ind", 0, 0, what + idle);
      continue;
    }
    const char* text = bank.fixText(k);
    if (FixTypeTakesExpression(type) && text == nullptr) {
      report.Error(name + ".ind", 0, 0,
                   what + "type " + std::string(1, type) + " needs an expression and it has none");
    } else if (text != nullptr) {
      ReportExpression(name + ".ind", what, text, known, report);
    }
  }
}

}  // namespace

void CheckFixDefinitions(CheckInputs& inputs, CheckReport& report) {
  KnownNames known;
  // Borrowed from inputs, and null when the VAM file was not opened.
  known.vam = inputs.vam.get();
  AddSeries(inputs.config.macroBank, &known.series);
  const std::string& vamFile = inputs.config.vamFile;
  // The companion bank has the VAM file's name without its extension: "heart.vam" leads to the
  // bank "heart". An empty name adds nothing.
  size_t dot = vamFile.rfind('.');
  AddSeries(dot == std::string::npos ? vamFile : vamFile.substr(0, dot), &known.series);
  // groups.bin is read only when it holds groups: the check writes nothing.
  GroupHome groups;
  std::vector<uint8_t> head;
  // The first two bytes are taken as a signed count with the low byte first. It must be above
  // zero: not both bytes zero, and the top bit of the second clear. Bytes 5 and 0 pass as 5; a
  // shorter file is not loaded.
  if (ReadAll(kGroupsFile, &head) && head.size() >= 2 && (head[0] | head[1]) != 0 &&
      !(head[1] & 0x80)) {
    std::fflush(stdout);
    groups.load(kGroupsFile);
    for (int g = 0; g < groups.loaded; ++g)
      known.groups.insert(groups.defns[static_cast<size_t>(g)].name);
  }
  // Both checks need the complete set of names, so they come after the banks and the groups have
  // been gathered.
  CheckVectorFixes(inputs, report, known, groups);
  CheckMacroFixes(inputs, report, known);
}

void CheckFixYears(CheckInputs& inputs, CheckReport& report) {
  const CheckedConfig& config = inputs.config;
  // Valid years are required because an unread year stands at 0, and the comparison with the run
  // would mean nothing.
  if (!config.present[6] || config.fixBank.empty() || !inputs.vam || !config.yearsValid) return;
  const std::string fin = config.fixBank + ".fin";
  std::vector<uint8_t> bytes;
  const VamFile& vam = *inputs.vam;
  FixBank bank;
  std::string why;
  if (!ReadAll(fin, &bytes) || !bank.decode(bytes, vam.nvecs, vam.fileName, &why)) return;
  // Only fixes on a variable's chain are visited. Those on none have been reported by
  // CheckVectorFixes.
  for (int d = 0; d < vam.nvecs; ++d) {
    const std::string variable = vam.entryName(d);
    for (int i = bank.head(d); i >= 0; i = bank.fixes[static_cast<size_t>(i)].next) {
      const Fix& f = bank.fixes[static_cast<size_t>(i)];
      if (f.fromYear > f.toYear) continue;  // reported with the fixes
      const std::string what = "fix " + std::to_string(i + 1) + " (" + variable + " " +
                               (f.isGroup ? f.groupName : std::to_string(f.sector)) + " " +
                               std::string(1, f.type ? f.type : '?') + "): its years " +
                               std::to_string(f.fromYear) + "-" + std::to_string(f.toYear);
      // A variable without an entry in lastData can still be found outside the run's years, but
      // gets no data-year warning.
      auto data = inputs.lastData.find(variable);
      // Reported only when no year is shared. For a run of 2020-2030, a fix for 2015-2019 is
      // reported, while 2015-2020 shares 2020 and is not.
      if (f.toYear < config.firstYear || f.fromYear > config.lastYear) {
        report.Warning(fin, 0, 0,
                       what + " are outside the run's years " + std::to_string(config.firstYear) +
                           "-" + std::to_string(config.lastYear) + ", so it never acts");
      } else if (config.useData == 'y' && data != inputs.lastData.end() &&
                 f.toYear <= data->second.year) {
        // The fix's last year decides. With data to 2018, a fix for 2016-2018 is reported, while
        // 2016-2019 is not, because 2019 lies past the data.
        report.Warning(fin, 0, 0,
                       what + " lie within the data years of " + variable + " (to " +
                           std::to_string(data->second.year) +
                           ", lastdata:" + std::to_string(data->second.line) +
                           "), where the data stand and fixes do not act");
      }
    }
  }
}
