/*
 * Reads the sixteen configuration lines strictly and converts them to settings, with a finding for
 * each problem met. CheckConfigFile first passes the lines through CheckLine, which stores the raw
 * values and marks them present; the year, flag, number and name checks then work from those
 * stored values. A line that CheckLine refused stays not present, so the later checks skip it
 * instead of reporting it a second time. The stochastic run count is settled last, because it
 * depends on the draw flags and is compared with the optimisation file.
 */
#include "driver/config_check.h"

#include <cmath>
#include <cstdio>

#include "base/strict_text.h"
#include "base/support.h"
#include "driver/run_config.h"

namespace {

// The width is the longest value accepted, trailing blanks included; the setting is the name shown
// in messages.
struct LineSpec {
  int width;
  const char* setting;
};

// Indexed by line number minus one, so the order must stay that of the lines in the file.
const LineSpec kLines[kConfigLines] = {
    {76, "Run title"},         {4, "First year"},         {4, "Last year"},
    {4, "Forecast year"},      {4, "Line 5 (not used)"},  {3, "Use data"},
    {60, "Vector fix bank"},   {60, "Macro fix bank"},    {60, "VAM file"},
    {60, "Macro bank"},        {5, "Line 11 (not used)"}, {3, "Line 12 (not used)"},
    {60, "Optimisation file"}, {7, "Stochastic runs"},    {5, "Draw flag 1"},
    {5, "Draw coefficients"},
};

// Works on a copy, so the stored value keeps its trailing blanks.
std::string Trimmed(std::string text) {
  TrimTrailingBlanks(&text);
  return text;
}

// Reads line `n` (1..16) of the file into config->values, reporting what the
// run's reader would refuse.
void CheckLine(const std::string& line, int n, CheckReport& report, CheckedConfig* config) {
  const std::string& file = config->file;
  const LineSpec& spec = kLines[n - 1];
  if (line.size() > static_cast<size_t>(kConfigLineMax)) {
    report.ErrorRunReports(file, n, 0,
                           "the line is " + std::to_string(line.size()) +
                               " characters long; at most " + std::to_string(kConfigLineMax));
    return;
  }
  // Only the first ';' separates label and value; later ones belong to the value, so "Run
  // title;a;b" gives "a;b".
  size_t semi = line.find(';');
  if (semi == std::string::npos) {
    report.ErrorRunReports(
        file, n, 0,
        std::string("no ';' in the line; write the label, ';' and the ") + spec.setting);
    return;
  }
  // Only blanks are skipped. A tab stays in the value, where the next test finds it, and a line
  // with nothing after the ';' gives an empty value that still counts as present.
  size_t start = semi + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  std::string value = line.substr(start);
  size_t tab = value.find('\t');
  if (tab != std::string::npos) {
    report.Error(file, n, static_cast<int>(start + tab) + 1,
                 std::string("a tab in the ") + spec.setting +
                     " value; only blanks may separate the ';' and the value");
    return;
  }
  // Trailing blanks count: "2019 " is five characters and too wide for a year, although the
  // trimmed year would fit. The message then mentions the blanks.
  if (value.size() > static_cast<size_t>(spec.width)) {
    std::string wide = Trimmed(value).size() < value.size() ? " with its trailing blanks" : "";
    report.ErrorRunReports(file, n, static_cast<int>(start) + 1,
                           std::string(spec.setting) + " " + Quoted(value) + " is " +
                               std::to_string(value.size()) + " characters wide" + wide +
                               "; at most " + std::to_string(spec.width));
    return;
  }
  config->values[n - 1] = value;
  config->present[n - 1] = true;
}

// Column of the value of line n (after the ';' and its blanks), for messages.
int ValueColumn(const std::vector<std::string>& lines, int n) {
  const std::string& line = lines[n - 1];
  // Callers come here only for present lines, so a ';' exists. For "First year; 2019" the ';' has
  // index 10, the value starts at index 12, and the column is 13.
  size_t start = line.find(';') + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  return static_cast<int>(start) + 1;
}

// Returns false without a finding when the line is not present, and leaves *year untouched on
// every false return.
bool CheckYear(const std::vector<std::string>& lines, int n, CheckReport& report,
               CheckedConfig* config, int* year) {
  if (!config->present[n - 1]) return false;
  std::string v = Trimmed(config->values[n - 1]);
  long value = 0;
  if (!StrictInteger(v, &value) || value < 1000 || value > 9999) {
    report.Error(config->file, n, ValueColumn(lines, n),
                 std::string(kLines[n - 1].setting) + " " + Quoted(v) +
                     " is not a year; write four digits, e.g. 2019");
    return false;
  }
  *year = static_cast<int>(value);
  return true;
}

// A line that must be y or n: the run reads its first character, and only a
// lower-case y is yes, so "yes" and "no" are read as meant and "Y" as no.
void CheckFlag(const std::vector<std::string>& lines, int n, CheckReport& report,
               const CheckedConfig& config) {
  if (!config.present[n - 1]) return;
  std::string v = Trimmed(config.values[n - 1]);
  // An empty value becomes a blank here and ends as an error below, not as a silent no.
  const char first = v.empty() ? ' ' : v[0];
  if (first == 'y' || first == 'n') return;
  const std::string what = std::string(kLines[n - 1].setting) + " " + Quoted(v);
  // A capital N is only a warning because the run's reading agrees with what was written; a
  // capital Y is an error because the run reads the opposite.
  if (first == 'N') {
    report.Warning(config.file, n, ValueColumn(lines, n),
                   what + " is read as no, as meant; write n (only lower case counts)");
    return;
  }
  const std::string hint = first == 'Y' ? " (only lower case counts: the run reads it as no)"
                                        : " (the run reads it as no)";
  report.Error(config.file, n, ValueColumn(lines, n), what + " is not y or n" + hint);
}

// The unused integer lines: the run converts them, so a word there is a slip.
void CheckUnusedNumber(const std::vector<std::string>& lines, int n, CheckReport& report,
                       const CheckedConfig& config) {
  if (!config.present[n - 1]) return;
  std::string v = Trimmed(config.values[n - 1]);
  long value;
  // An empty value passes without a word, since the setting is not used.
  if (v.empty() || StrictInteger(v, &value)) return;
  report.Warning(config.file, n, ValueColumn(lines, n),
                 std::string(kLines[n - 1].setting) + " " + Quoted(v) +
                     " is not a whole number; the run reads it as " +
                     std::to_string(TextToInt(v.c_str())));
}

}  // namespace

// Out-of-range numbers give an empty text, never null. The result points to static storage, so the
// caller must not free it.
const char* ConfigSettingName(int line) {
  return line >= 1 && line <= kConfigLines ? kLines[line - 1].setting : "";
}

void CheckConfigFile(const std::string& name, CheckReport& report, CheckedConfig* config) {
  const std::string path = name;  // `name` may be config->file itself
  *config = CheckedConfig();
  config->file = path;
  std::vector<std::string> lines;
  // The run opens the file for update: a file it cannot write is refused too.
  FILE* probe = std::fopen(path.c_str(), "r+");
  // Mode r+ neither creates nor truncates, so the probe leaves the file as it was. It is closed as
  // well when the open succeeds but the lines cannot be read.
  if (probe == nullptr || !ReadTextLines(path, &lines)) {
    if (probe != nullptr) std::fclose(probe);
    report.ErrorRunReports(
        path, 0, 0,
        "cannot be opened for reading and writing; give the configuration file's name "
        "(kivo CONFIG --check)");
    return;
  }
  std::fclose(probe);
  // Says only that the file could be read; its lines may still be refused.
  config->opened = true;
  const int had = static_cast<int>(lines.size());
  for (int n = 1; n <= kConfigLines && n <= had; ++n) CheckLine(lines[n - 1], n, report, config);
  if (had < kConfigLines) {
    std::string settings;
    for (int n = had + 1; n <= kConfigLines; ++n) {
      settings += std::string(n > had + 1 ? ", " : "") + kLines[n - 1].setting;
    }
    std::string which =
        had + 1 == kConfigLines ? "line 16 is" : "lines " + std::to_string(had + 1) + " to 16 are";
    report.ErrorRunReports(path, had + 1, 0,
                           which + " missing (the file has " + std::to_string(had) +
                               "); add a \"label;value\" line for each of: " + settings);
  }
  if (lines.size() > static_cast<size_t>(kConfigLines)) {
    report.Warning(path, kConfigLines + 1, 0, "the lines after line 16 are not read");
  }

  // The three calls stand apart from the && below, which would stop at the first bad year and
  // leave the others unreported.
  bool first = CheckYear(lines, 2, report, config, &config->firstYear);
  bool last = CheckYear(lines, 3, report, config, &config->lastYear);
  bool forecast = CheckYear(lines, 4, report, config, &config->forecastYear);
  config->yearsValid = first && last && forecast;
  if (first && last && config->firstYear > config->lastYear) {
    report.Error(path, 3, ValueColumn(lines, 3),
                 "Last year " + std::to_string(config->lastYear) + " is before the First year " +
                     std::to_string(config->firstYear) + " (line 2); the run would solve no year");
  }
  if (config->yearsValid && config->forecastYear > config->lastYear) {
    report.Warning(path, 4, ValueColumn(lines, 4),
                   "Forecast year " + std::to_string(config->forecastYear) +
                       " is after the Last year " + std::to_string(config->lastYear) +
                       "; the equations never run");
  }
  CheckUnusedNumber(lines, 5, report, *config);
  CheckFlag(lines, 6, report, *config);
  // A present but empty value gives the null character here, not 'y'; the default 'y' stays only
  // when the line is not present.
  if (config->present[5]) config->useData = Trimmed(config->values[5]).c_str()[0];
  config->fixBank = Trimmed(config->values[6]);
  config->macroFixBank = Trimmed(config->values[7]);
  config->vamFile = Trimmed(config->values[8]);
  if (config->present[8]) EnsureExtension(&config->vamFile, "vam");
  config->macroBank = Trimmed(config->values[9]);
  // These three names may not be blank. The test reads the stored value, so an extension added to
  // vamFile above cannot hide a blank name.
  for (int n : {7, 9, 10}) {
    if (config->present[n - 1] && Trimmed(config->values[n - 1]).empty()) {
      report.ErrorRunReports(path, n, 0,
                             std::string("the ") + kLines[n - 1].setting + " has no name");
    }
  }
  CheckUnusedNumber(lines, 11, report, *config);
  CheckUnusedNumber(lines, 12, report, *config);
  std::string spec = Trimmed(config->values[12]);
  // Both "none" and a blank become an empty name, which means no optimisation.
  config->optimizeSpec = spec == "none" ? "" : spec;

  if (config->present[13]) {
    std::string v = Trimmed(config->values[13]);
    double runs = 0;
    // A blank leaves runs at 0 and is accepted. Fractions are cut in the last branch, so 2.9
    // becomes 2, while -0.5 is refused as negative.
    if (!v.empty() && !StrictReal(v, &runs)) {
      report.Error(path, 14, ValueColumn(lines, 14),
                   "Stochastic runs " + Quoted(v) + " is not a number; 0 runs the model once");
    } else if (runs < 0 || runs >= 32768) {
      report.Error(path, 14, ValueColumn(lines, 14),
                   "Stochastic runs " + Quoted(v) + " is outside 0 to 32767");
    } else {
      config->stochasticRuns = static_cast<int>(runs);
    }
  }
  CheckFlag(lines, 15, report, *config);
  CheckFlag(lines, 16, report, *config);
  bool draws =
      Trimmed(config->values[14]).starts_with('y') || Trimmed(config->values[15]).starts_with('y');
  // Must come before the conflict test: 50 runs with both draw flags at n count as 0, so an
  // optimisation file beside them is no conflict.
  if (config->stochasticRuns > 0 && !draws) config->stochasticRuns = 0;
  if (config->stochasticRuns > 0 && !config->optimizeSpec.empty()) {
    report.ErrorRunReports(
        path, 13, ValueColumn(lines, 13),
        "an Optimisation file " + Quoted(config->optimizeSpec) +
            " and Stochastic runs (line 14) together; the run allows one of them: "
            "write none here or 0 in line 14");
  }
}
