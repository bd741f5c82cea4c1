/*
 * Lists the fixes of the vector and macro banks a run's configuration names, tells from the run's
 * fix log whether each acted, and renders the result as HTML. ReadRunFixes gathers the listing
 * lines first, each marked unknown, then finds the log's name in the run record's options; only a
 * log that can be read turns the marks into yes or no. Failures do not stop it: bank errors
 * collect in problems, and a missing log leaves its reason in unknown. FixesSection and ActedText
 * put that state into words, and FixesOnlyIn compares two such results.
 */
#include "report/run_fixes.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "commands/fixbank_command.h"
#include "commands/macrofix_command.h"
#include "formats/file_util.h"
#include "images/bank_image.h"
#include "report/html_page.h"
#include "report/svg_chart.h"

namespace {

// An empty or absolute name comes back unchanged, so a bank or log given by its full path is not
// looked for under the run folder.
std::string InFolder(const std::string& dir, const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return dir + "/" + name;
}

std::string WithoutNewline(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// A JSON string starting at text[*at] (its opening quote); *at moves past it.
bool JsonStringAt(const std::string& text, size_t* at, std::string* out) {
  // False leaves *at where it was. RunRecordOptions relies on this to end its loop: the array's
  // closing bracket is not a quote.
  if (*at >= text.size() || text[*at] != '"') return false;
  out->clear();
  for (size_t i = *at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    // An escaped quote, backslash or slash falls to the default case and is added as itself, so an
    // escaped quote does not end the string.
    switch (text[i]) {
      case 'n':
        *out += '\n';
        break;
      case 't':
        *out += '\t';
        break;
      case 'r':
        *out += '\r';
        break;
      case 'u':  // kept as written: option texts are plain
        *out += "\\u";
        break;
      default:
        *out += text[i];
    }
  }
  return false;
}

// The years each fix acted in, from the fix log's lines
// "year,kind,fix,variable,target,type,before,after,factor".
void MarkFromLog(const std::string& log, std::vector<FixInForce>* fixes) {
  // A fix without a line in the log counts as one that did not act, so all start at no and the
  // lines below raise them to yes.
  for (FixInForce& f : *fixes) f.acted = FixInForce::Acted::kNo;
  std::istringstream lines(log);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string year, kind, number;
    if (!std::getline(fields, year, ',') || !std::getline(fields, kind, ',') ||
        !std::getline(fields, number, ','))
      continue;
    // Fix numbers count from 1, so a number field that is not numeric becomes 0 and matches no
    // fix.
    const int y = std::atoi(year.c_str()), k = std::atoi(number.c_str());
    const FixInForce::Kind which =
        kind == "macro" ? FixInForce::Kind::kMacro : FixInForce::Kind::kVector;
    for (FixInForce& f : *fixes) {
      if (f.kind != which || f.number != k) continue;
      // The first line for a fix sets both years; otherwise the minimum would stay at the initial
      // 0. Lines for 2027 and then 2025 give 2027-2027, then 2025-2027, so the log need not be in
      // year order.
      if (f.acted != FixInForce::Acted::kYes) f.firstYear = f.lastYear = y;
      f.acted = FixInForce::Acted::kYes;
      f.firstYear = std::min(f.firstYear, y);
      f.lastYear = std::max(f.lastYear, y);
    }
  }
}

}  // namespace

std::vector<std::string> RunRecordOptions(const std::string& dir) {
  std::string record, ignored;
  if (!ReadWholeFile(dir + "/kivo-run.json", &record, &ignored)) return {};
  // Matched as literal text, not parsed as JSON, so the key, the colon and the single space must
  // be written just like this for the options to be found.
  const std::string key = "\"options\": [";
  size_t at = record.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  std::vector<std::string> options;
  for (;;) {
    while (at < record.size() && (record[at] == ' ' || record[at] == ',')) ++at;
    std::string option;
    if (!JsonStringAt(record, &at, &option)) break;
    options.push_back(option);
  }
  return options;
}

RunFixes ReadRunFixes(const RunOutputs& run) {
  RunFixes out;
  const std::string vectorBank = run.config.name(7), macroBank = run.config.name(8);
  if (!vectorBank.empty() && vectorBank != "none") {
    std::string fin = vectorBank;
    if (fin.size() < 4 || fin.compare(fin.size() - 4, 4, ".fin") != 0) fin += ".fin";
    out.vectorBank = InFolder(run.dir, fin);
    std::vector<std::string> lines;
    std::string err;
    // The bank's head table follows the whole directory; the run's image holds
    // only the vectors, so the directory is read apart (no values).
    VamImage directory;
    // A failed directory read skips the listing, so err tells of the first failure. Lines
    // delivered despite a failure are still added below.
    if (!ReadVamImage(run.vamPath, &directory, &err, VamRead::kLayout) ||
        !ListVectorFixes(out.vectorBank, directory, run.vam, run.vamPath, &lines, &err))
      out.problems.push_back(err);
    // The number is the line's position in the listing, and MarkFromLog matches it against the
    // log's number, so the order must be kept here.
    for (size_t i = 0; i < lines.size(); ++i)
      out.fixes.push_back({FixInForce::Kind::kVector, static_cast<int>(i) + 1,
                           WithoutNewline(lines[i]), FixInForce::Acted::kUnknown, 0, 0});
  }
  if (!macroBank.empty() && macroBank != "none") {
    out.macroBank = InFolder(run.dir, BankBaseName(macroBank));
    VeskBankImage values;
    std::vector<std::string> lines;
    std::string err;
    if (!ListMacroFixes(out.macroBank, &values, &lines, &err)) out.problems.push_back(err);
    for (size_t i = 0; i < lines.size(); ++i)
      out.fixes.push_back({FixInForce::Kind::kMacro, static_cast<int>(i) + 1,
                           WithoutNewline(lines[i]), FixInForce::Acted::kUnknown, 0, 0});
  }
  std::vector<std::string> options = RunRecordOptions(run.dir);
  // The option and its file are separate entries, so an option standing last has no file and
  // counts as no log.
  auto log = std::find(options.begin(), options.end(), "--fix-log");
  if (log == options.end() || log + 1 == options.end()) {
    out.unknown = FileExists(run.dir + "/kivo-run.json")
                      ? "the run kept no fix log (kivo CONFIG --fix-log FILE keeps one)"
                      : "there is no run record (kivo-run.json) to say whether the run kept a "
                        "fix log";
    return out;
  }
  out.log = InFolder(run.dir, *(log + 1));
  std::string text, err;
  if (!ReadWholeFile(out.log, &text, &err)) {
    out.unknown = "the run's fix log cannot be read (" + err + ")";
    return out;
  }
  MarkFromLog(text, &out.fixes);
  return out;
}

std::string ActedText(const FixInForce& f) {
  switch (f.acted) {
    case FixInForce::Acted::kYes:
      return "acted in " + std::to_string(f.firstYear) +
             (f.lastYear > f.firstYear ? "-" + std::to_string(f.lastYear) : "");
    case FixInForce::Acted::kNo:
      return "did not act";
    case FixInForce::Acted::kUnknown:
      break;
  }
  return "not known";
}

std::string FixName(const FixInForce& fix) {
  return std::string(fix.kind == FixInForce::Kind::kVector ? "vector fix " : "macro fix ") +
         std::to_string(fix.number) + ": " + fix.text;
}

std::string FixesSection(const RunFixes& fixes, const std::string& heading, const std::string& id) {
  std::string html = "<h2 id=\"" + id + "\">" + XmlEscape(heading) + "</h2>\n";
  auto note = [](const std::string& text) {
    return "<p class=\"note\">" + XmlEscape(text) + "</p>\n";
  };
  size_t vector = 0, macro = 0;
  for (const FixInForce& f : fixes.fixes) ++(f.kind == FixInForce::Kind::kVector ? vector : macro);
  auto bank = [](const std::string& what, const std::string& path, size_t n) {
    if (path.empty()) return "no " + what;
    if (n == 0) return what + " " + path + ", which holds none";
    return what + " " + path + " with " + std::to_string(n) + (n == 1 ? " fix" : " fixes");
  };
  html += note("The run's " + bank("vector fix bank", fixes.vectorBank, vector) + " and " +
               bank("macro fix bank", fixes.macroBank, macro) + ".");
  for (const std::string& p : fixes.problems) html += note("Not shown: " + p + ".");
  if (fixes.fixes.empty()) return html;
  html +=
      note(fixes.unknown.empty() ? "Whether each fix acted comes from the fix log " + fixes.log +
                                       " that the run kept."
                                 : "Whether each fix acted is not known: " + fixes.unknown + ".");
  std::vector<std::vector<std::string>> rows = {{"bank", "#", "fix", "in the run"}};
  for (const FixInForce& f : fixes.fixes)
    rows.push_back({f.kind == FixInForce::Kind::kVector ? "vector" : "macro",
                    std::to_string(f.number), f.text, ActedText(f)});
  // The columns count from 0, so 4 lies past the last of them and nothing is right-aligned.
  return html + HtmlTable(rows, {}, 4);
}

// The pointers refer into in.fixes, so that object must outlive the result and its list must not
// change. Fixes are matched by kind and text, not number, so one that only moved within its bank
// is not reported. Of two equal fixes in one run, a single match in the other hides both.
std::vector<const FixInForce*> FixesOnlyIn(const RunFixes& in, const RunFixes& other) {
  std::vector<const FixInForce*> out;
  for (const FixInForce& f : in.fixes) {
    bool shared = false;
    for (const FixInForce& g : other.fixes)
      shared = shared || (g.kind == f.kind && g.text == f.text);
    if (!shared) out.push_back(&f);
  }
  return out;
}
