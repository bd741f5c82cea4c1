/*
 * Re-reads the model's text inputs the way the run's scanners would and adds a finding for each
 * word or count the run would misread, refuse or leave unread. NextNumber draws numbers from a
 * cursor over the file's lines and reports bad words as it goes; the callers then judge counts,
 * ranges and line layout. What earlier checkers learned arrives in the shared CheckInputs: the
 * sector count bounds the lists here, and the years CheckLastData stores are what
 * CheckForecastYear compares, so those two must run in that order. Error and ErrorRunReports are
 * not interchangeable, since the plain run's gate stops only for errors the run would not report
 * itself.
 */
#include "driver/model_input_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "base/strict_text.h"
#include "model/equation.h"
#include "model/model_run.h"

namespace {

constexpr int kDefaultSectors = 8;    // the model's size when the VAM file gives none
constexpr size_t kOutfixColumn = 17;  // the 18th character
// Lines past this many get no check of their outfix code, but they still count when the file is
// compared with the VAM file's sectors.
constexpr int kMaxSectorLines = 500;

// The fallback gives the count and range checks a size to work with when the VAM file gave none.
// CheckSectorTitles reads inputs.sectors itself instead, because it compares with the VAM file and
// must skip that when the number is unknown.
int Sectors(const CheckInputs& inputs) {
  return inputs.sectors > 0 ? inputs.sectors : kDefaultSectors;
}

// Reads `file` into `lines`, reporting a missing file as an error.
bool ReadInput(const char* file, const char* what, CheckReport& report,
               std::vector<std::string>* lines) {
  if (ReadTextLines(file, lines)) return true;
  report.ErrorRunReports(file, 0, 0,
                         std::string("does not exist; the run reads ") + what + " from it");
  return false;
}

// Declared ahead because SectorNumbers uses it before its definition.
bool NextNumber(const char* file, NumberCursor& cursor, CheckReport& report, ScannedNumber* n);

// Reads the numbers of a numbers file that must hold one per sector, as the
// run's scanners read them from the first line on. False when the file is
// missing or a misread number makes the count mislead.
bool SectorNumbers(const char* file, const char* what, bool integers, const CheckInputs& inputs,
                   CheckReport& report, std::vector<ScannedNumber>* numbers) {
  std::vector<std::string> lines;
  if (!ReadInput(file, what, report, &lines)) return false;
  // The last argument chooses between reading reals (true) and integers (false), so it is the
  // opposite of `integers`.
  NumberCursor cursor(lines, 0, 0, !integers);
  ScannedNumber number;
  // NextNumber returns true for a word it has reported, so the only sign of a misread number is
  // that the error count has grown. Warnings do not end the check.
  const int errorsBefore = report.errors();
  while (NextNumber(file, cursor, report, &number)) numbers->push_back(number);
  if (report.errors() > errorsBefore) return false;
  int n = Sectors(inputs);
  int got = static_cast<int>(numbers->size());
  if (got < n) {
    report.ErrorRunReports(file, 0, 0,
                           "holds " + std::to_string(got) + " numbers; the model has " +
                               std::to_string(n) + " sectors and reads one for each");
  } else if (got > n) {
    // Index n is the first number too many: with 8 sectors and 10 numbers, numbers[8] is reported
    // as number 9 and the tenth gets no finding of its own.
    const ScannedNumber& extra = (*numbers)[static_cast<size_t>(n)];
    report.Error(file, extra.line, extra.column,
                 Quoted(extra.word) + " is number " + std::to_string(n + 1) + "; the model has " +
                     std::to_string(n) + " sectors and reads only " + std::to_string(n));
  }
  // A wrong count has been reported but still gives true, so callers must bound their loops by
  // both the sector count and the size of `numbers`.
  return true;
}

// The words of `line` from character index `from` on that the scanners would
// read a number from: what a list leaves unread when they start it.
void ReportUnreadNumbers(const char* file, const std::vector<std::string>& lines, size_t line,
                         size_t from, const std::string& what, CheckReport& report) {
  // The cursor may stand past the last line once a list has used up the file.
  if (line >= lines.size()) return;
  const std::string& text = lines[line];
  // `line` counts from 0 and reported lines from 1. The columns found here count from the cut, so
  // `from` is added back below: column 2 of a rest cut at 10 is column 12 of the line.
  std::vector<TextWord> rest = SplitWords(from < text.size() ? text.substr(from) : std::string(),
                                          static_cast<int>(line) + 1);
  for (const TextWord& w : rest) {
    // Words that do not look like numbers may follow a list without a finding.
    if (!LooksNumeric(w.text)) continue;
    report.Error(file, w.line, w.column + static_cast<int>(from),
                 Quoted(w.text) + " is more than " + what + "; the run does not read it");
    // The first unread number stands for the rest of the line, so a long list that was cut short
    // gives one finding, not dozens.
    return;
  }
}

// The next number of a text the scanners read, reporting a word they misread.
// False at the end of the file.
bool NextNumber(const char* file, NumberCursor& cursor, CheckReport& report, ScannedNumber* n) {
  // False means only that no number is left. A word reported below still comes back with true and
  // its value, and callers that depend on it look at `misread` or at the error count.
  if (!cursor.Next(n)) return false;
  // This test stands apart from the chain below, so a word cut at the end of a piece can also draw
  // one of the other findings.
  if (n->split) {
    report.Warning(file, n->line, n->column,
                   "the line is longer than 239 characters: the run reads it in pieces of 239, "
                   "and " +
                       Quoted(n->word) +
                       " across the end of a piece as two numbers; break the line before it");
  }
  // The cases exclude one another and the first match wins, so a number too large for the run is
  // reported as that alone, even if it has another flaw.
  if (!std::isfinite(n->value)) {
    report.Error(file, n->line, n->column,
                 Quoted(n->word) + " is too large for the run's 32-bit numbers: it is read as " +
                     (n->value > 0 ? "infinity" : "minus infinity"));
  } else if (!n->misread.empty()) {
    report.Error(file, n->line, n->column,
                 n->misread +
                     ": a letter, point or comma inside a number ends it; write the "
                     "number alone");
  } else if (n->warning == ScanWarning::kSkipped) {
    report.ErrorRunReports(file, n->line, n->column,
                           Quoted(n->word) +
                               " has a second point or exponent; the run warns and "
                               "reads the number after it");
  } else if (n->warning == ScanWarning::kUnsignedExponent) {
    report.Warning(file, n->line, n->column,
                   Quoted(n->word) + " is read with a warning; give the exponent its sign (1e+5)");
  }
  return true;
}

// One equation file, read as the run's scanners read it: labels and words
// around the numbers are skipped, and the numbers of a list may run on over
// several lines.
void CheckEquationFile(const char* file, CheckInputs& inputs, CheckReport& report) {
  // The walk follows the file's layout: three header numbers, then for each equation a label line,
  // its list of columns and its list of values, up to an empty line. Each part starts on a fresh
  // line, so the cursor is set anew between parts instead of running on.
  std::vector<std::string> lines;
  if (!ReadInput(file, "the equations", report, &lines)) return;
  NumberCursor cursor(lines, 0, 0, false);
  ScannedNumber header[3];
  const char* names[3] = {"number of equations", "number of coefficient columns", "first year"};
  for (int i = 0; i < 3; ++i) {
    if (!NextNumber(file, cursor, report, &header[i])) {
      report.Error(file, 1, 0,
                   std::string("holds no equation: the file ends before the ") + names[i] +
                       ", and the run computes no value from it; the first line gives the "
                       "number of equations, of coefficient columns and the first year (0 0 0 "
                       "for none), and the equations follow");
      return;
    }
  }
  // A negative count is taken as 0. A header of -3 equations therefore announces none, and the
  // first equation found is already one too many.
  const long capacity = std::max(0L, static_cast<long>(header[0].value));
  const long columns = std::max(0L, static_cast<long>(header[1].value));
  const int year = static_cast<int>(header[2].value);
  // "0 0 0" is a file of no equations, as meant.
  if (capacity > 0 && header[2].misread.empty() && (year < 1000 || year > 9999)) {
    report.Error(file, header[2].line, header[2].column,
                 std::to_string(year) + " is not a year (the first year of the equations)");
  }
  // The file's size is rebuilt from its lines, with one byte added for each line end, as a measure
  // of how many numbers it could hold.
  long fileBytes = 0;
  for (const std::string& l : lines) fileBytes += static_cast<long>(l.size()) + 1;
  if (!Equation::HeaderFits(capacity, columns, fileBytes)) {
    report.Error(file, header[0].line, header[0].column,
                 "the header announces " + std::to_string(capacity) + " equations of " +
                     std::to_string(columns) +
                     " coefficient columns, far more than the file holds; the run "
                     "refuses it: write the numbers the file holds");
    return;
  }
  const int sectors = Sectors(inputs);

  long count = 0;
  // The equations begin on the line after the header's last number; whatever else stands on that
  // number's line is passed over.
  size_t i = cursor.line() + 1;
  // Only a line without a single character ends the equations; a line of blanks is taken as the
  // label line of another one.
  while (i < lines.size() && !lines[i].empty()) {
    const int labelLine = static_cast<int>(i) + 1;
    ++count;
    if (count > capacity) {
      report.ErrorRunReports(file, labelLine, 0,
                             "equation " + std::to_string(count) + " is more than the " +
                                 std::to_string(capacity) +
                                 " the header announces; the run stops here: raise the count");
      return;
    }
    // The label runs to the first blank; the sector, the type letter and the
    // number of coefficients follow.
    const std::string& label = lines[i];
    const size_t blank = label.find(' ');
    // Starting at the blank keeps digits in the label from being read as the sector: in "C70 5 L
    // 3" the scan begins after C70 and finds 5. A label without a blank is scanned from its first
    // character.
    cursor = NumberCursor(lines, i, blank == std::string::npos ? 0 : blank, false);
    ScannedNumber sector, k;
    if (!NextNumber(file, cursor, report, &sector)) {
      report.Error(file, labelLine, 0,
                   "an equation starts with a label, its sector, its type L and its number of "
                   "coefficients; the file ends first");
      return;
    }
    // A misread sector has already been reported, so its value is not judged a second time.
    if (sector.misread.empty() && (sector.value < 1 || sector.value > sectors)) {
      report.ErrorRunReports(file, sector.line, sector.column,
                             "sector " + std::to_string(static_cast<int>(sector.value)) +
                                 " is outside the sectors 1 to " + std::to_string(sectors));
    }
    // The sector may have been found on a later line than the label, so the type letter is looked
    // for where the cursor now stands, not on line i.
    const std::string& at = lines[cursor.line()];
    size_t p = cursor.position();
    while (p < at.size() && (at[p] == ' ' || at[p] == '\t')) ++p;
    // A blank stands for a type missing at the end of the line, which is then reported as unknown.
    const char type = p < at.size() ? at[p] : ' ';
    if (type != 'L') {
      report.ErrorRunReports(file, static_cast<int>(cursor.line()) + 1, static_cast<int>(p) + 1,
                             "equation type " + Quoted(std::string(1, type)) +
                                 " is unknown; the only type is L, and the run stops at it "
                                 "every year");
    }
    // Reading goes on behind the type letter, even an unknown one, so the rest of the equation is
    // still checked. In "C70 5 L 3" the letter is at index 6 and the count is read from index 7.
    // With no letter the cursor starts at the end of the line.
    cursor = NumberCursor(lines, cursor.line(), p < at.size() ? p + 1 : p, false);
    if (!NextNumber(file, cursor, report, &k)) {
      report.Error(file, labelLine, 0, "the file ends before the number of coefficients");
      return;
    }
    // A negative count becomes 0: no columns are read, but rho still is.
    const long coefficients = std::max(0L, static_cast<long>(k.value));
    if (coefficients > columns) {
      report.ErrorRunReports(file, k.line, k.column,
                             std::to_string(coefficients) + " coefficients are more than the " +
                                 std::to_string(columns) +
                                 " columns of the header; the run stops here");
      return;
    }
    // The columns start on the next line, the values on the line after the last column.
    cursor = NumberCursor(lines, cursor.line() + 1, 0, false);
    ScannedNumber w;
    // After a misread number the count of what follows misleads.
    const int errorsBefore = report.errors();
    for (long c = 0; c < coefficients; ++c) {
      if (!NextNumber(file, cursor, report, &w)) {
        report.Error(
            file, labelLine, 0,
            "the file ends before the equation's " + std::to_string(coefficients) + " columns");
        return;
      }
      if (w.misread.empty() && (w.value < 1 || w.value > columns)) {
        report.ErrorRunReports(file, w.line, w.column,
                               "column " + std::to_string(static_cast<int>(w.value)) +
                                   " is outside the coefficient columns 1 to " +
                                   std::to_string(columns));
      }
    }
    // The values start on the line after the one where the column list ended, however many lines
    // it took. With 0 coefficients nothing was read and the cursor still stands at the start of
    // the column line, so that line is skipped as well, and the test for unread numbers is left
    // out.
    const size_t columnLine = cursor.line();
    if (coefficients > 0 && report.errors() == errorsBefore) {
      ReportUnreadNumbers(file, lines, columnLine, cursor.position(),
                          "the equation's " + std::to_string(coefficients) + " columns", report);
    }
    cursor = NumberCursor(lines, columnLine + 1, 0, true);
    // The bound is inclusive because rho comes first: 3 coefficients mean 4 numbers.
    for (long c = 0; c <= coefficients; ++c) {
      if (!NextNumber(file, cursor, report, &w)) {
        report.Error(file, labelLine, 0,
                     "the file ends before the equation's rho and " + std::to_string(coefficients) +
                         " coefficients");
        return;
      }
    }
    // errorsBefore dates from before the columns, so an error in either list silences this search:
    // once the count is off, a number left over proves nothing.
    if (report.errors() == errorsBefore)
      ReportUnreadNumbers(file, lines, cursor.line(), cursor.position(),
                          "rho and the " + std::to_string(coefficients) + " coefficients", report);
    // The next label is expected on the line after the last value.
    i = cursor.line() + 1;
  }
  if (count < capacity) {
    report.ErrorRunReports(
        file, header[0].line, header[0].column,
        "the header announces " + std::to_string(capacity) + " equations, the file holds " +
            std::to_string(count) +
            "; the empty slots stop every year with \"Unknown equation type\": write " +
            std::to_string(count));
  }
  // i is the index of the empty line that ended the loop, so the search starts behind it, and i +
  // 1 is also that line's number in the message. If the equations ran to the end of the file,
  // there is nothing to search. One warning covers all that follows.
  for (size_t rest = i + 1; rest < lines.size(); ++rest) {
    if (SplitWords(lines[rest], 0).empty()) continue;
    report.Warning(file, static_cast<int>(rest) + 1, 0,
                   "is not read: the empty line " + std::to_string(i + 1) + " ends the equations");
    break;
  }
}

}  // namespace

void CheckSectorTitles(CheckInputs& inputs, CheckReport& report) {
  const char* file = "sectors.ttl";
  std::vector<std::string> lines;
  if (!ReadInput(file, "the sectors' outfix codes", report, &lines)) return;
  int n = static_cast<int>(lines.size());
  for (int i = 0; i < n && i < kMaxSectorLines; ++i) {
    const std::string& line = lines[i];
    // A line too short to have an 18th character counts as having a blank there and is reported
    // like a wrong code.
    char code = kOutfixColumn < line.size() ? line[kOutfixColumn] : ' ';
    if (code == 'e' || code == 'd' || code == 'i') continue;
    report.ErrorRunReports(file, i + 1, static_cast<int>(kOutfixColumn) + 1,
                           "outfix code " + Quoted(std::string(1, code)) +
                               " in the 18th character; write e (solved), d or i (held)");
  }
  if (inputs.sectors > 0 && n < inputs.sectors) {
    report.Warning(file, 0, 0,
                   "has " + std::to_string(n) + " lines; the VAM file has " +
                       std::to_string(inputs.sectors) + " sectors, and those without a line are " +
                       "solved by the model (e)");
  } else if (inputs.sectors > 0 && n > inputs.sectors) {
    report.Warning(file, inputs.sectors + 1, 0,
                   "the lines after sector " + std::to_string(inputs.sectors) +
                       " name no sector of the VAM file");
  }
}

// Counts how often each sector appears, then reports those never counted as missing.
void CheckSolutionOrder(CheckInputs& inputs, CheckReport& report) {
  const char* file = "triang.iv";
  std::vector<ScannedNumber> numbers;
  if (!SectorNumbers(file, "the solution order", true, inputs, report, &numbers)) return;
  int n = Sectors(inputs);
  // One entry more than there are sectors, so that sector numbers index it directly; entry 0 stays
  // unused.
  std::vector<int> seen(static_cast<size_t>(n) + 1, 0);
  // Numbers past the sector count are left alone, as SectorNumbers has reported the first of them.
  for (size_t i = 0; i < numbers.size() && i < static_cast<size_t>(n); ++i) {
    const ScannedNumber& w = numbers[i];
    const long s = static_cast<long>(w.value);
    const std::string sector = "sector " + std::to_string(s);
    // This must come before the count below, since a number outside the range would index past the
    // ends of `seen`.
    if (s < 1 || s > n) {
      report.ErrorRunReports(file, w.line, w.column,
                             sector + " is outside the sectors 1 to " + std::to_string(n));
      continue;
    }
    if (seen[s]++ > 0) {
      report.Error(file, w.line, w.column,
                   sector + " comes twice; the order names each sector once");
    }
  }
  // With a wrong count, already reported, a list of missing sectors would add noise or mislead.
  if (numbers.size() != static_cast<size_t>(n)) return;
  // The solver refuses an order with a sector outside the model, and so names
  // the slip that left another sector out.
  const bool outside = std::accumulate(seen.begin(), seen.end(), 0) < n;
  // Exactly n numbers were read here, so a sum below n means one of them was outside the range.
  // For 3 sectors, the order 1 2 7 counts 2, and missing sector 3 is an error the run reports; 1 2
  // 2 counts 3, and it is one the run passes over.
  for (int s = 1; s <= n; ++s) {
    if (seen[s] != 0) continue;
    const std::string text = "sector " + std::to_string(s) + " is missing";
    if (outside) {
      report.ErrorRunReports(file, 0, 0, text);
    } else {
      report.Error(file, 0, 0, text);
    }
  }
}

void CheckConsumptionSpread(CheckInputs& inputs, CheckReport& report) {
  const char* file = "PCESpread.dat";
  std::vector<ScannedNumber> numbers;
  if (!SectorNumbers(file, "the consumption spread", false, inputs, report, &numbers)) return;
  double sum = 0;
  // A short or long file is still summed, over as many shares as there are sectors, so it can draw
  // this warning besides the one about its count.
  for (size_t i = 0; i < numbers.size() && i < static_cast<size_t>(Sectors(inputs)); ++i)
    sum += numbers[i].value;
  // The tolerance allows for shares rounded in the text: a sum of 0.99995 passes, 0.9998 draws the
  // warning.
  if (std::fabs(sum - 1.0) > 1e-4) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the shares sum to %g, not 1; consumption by sector then does not add up to "
                  "pcetot",
                  sum);
    report.Warning(file, 0, 0, text);
  }
}

void CheckLastData(CheckInputs& inputs, CheckReport& report) {
  const char* file = "lastdata";
  std::vector<std::string> lines;
  // Read directly and not through ReadInput, because a missing "lastdata" is only a warning: the
  // run can go on without it.
  if (!ReadTextLines(file, &lines)) {
    report.Warning(file, 0, 0,
                   "does not exist; the run says so and pauses, and no variable has a last-data "
                   "year");
    return;
  }
  std::vector<std::string> names = ModelVariableNames();
  for (size_t i = 0; i < lines.size(); ++i) {
    int n = static_cast<int>(i) + 1;
    std::vector<TextWord> words = SplitWords(lines[i], n);
    if (words.empty()) continue;
    const TextWord& name = words[0];
    bool declared = false;
    for (const std::string& v : names) declared = declared || v == name.text;
    if (!declared) {
      // An unknown name does not end the line's check; its year is still looked at, and the test
      // of `declared` below keeps it out of lastData.
      report.ErrorRunReports(file, n, name.column,
                             Quoted(name.text) +
                                 " is not a variable of the model; the run says \"Cannot set Last "
                                 "Date\" and waits for a key: correct the name or remove the line");
    }
    long year = 0;
    if (words.size() < 2) {
      report.Error(file, n, 0, "the year after " + Quoted(name.text) + " is missing");
      continue;
    }
    if (!StrictInteger(words[1].text, &year) || year < 1000 || year > 9999) {
      report.Error(file, n, words[1].column, Quoted(words[1].text) + " is not a year");
      continue;
    }
    if (words.size() > 2) {
      report.Warning(file, n, words[2].column,
                     Quoted(words[2].text) + " and what follows is not read");
    }
    // Only a known name with a valid year gets here, and the first line of a name wins, so later
    // checkers can use the years without testing them again.
    if (declared && inputs.lastData.count(name.text) == 0) {
      inputs.lastData[name.text] = {static_cast<int>(year), n};
    }
  }
}

void CheckEquationFiles(CheckInputs& inputs, CheckReport& report) {
  CheckEquationFile("pce.eqn", inputs, report);
  CheckEquationFile("import.eqn", inputs, report);
}

// Looks for two opposite slips: a forecast year so late that years are left without data or
// equations, and one so early that the model overwrites data. It needs the years CheckLastData has
// stored.
void CheckForecastYear(CheckInputs& inputs, CheckReport& report) {
  const CheckedConfig& config = inputs.config;
  // The comparison needs valid years, and last-data years matter only to a run that uses data.
  if (!config.yearsValid || config.useData != 'y') return;
  // The equations start in the forecast year from the data of their targets,
  // pce and im; out is solved in every year.
  for (const char* v : {"pce", "im"}) {
    // A target without a stored year cannot be compared and is passed over. With data to 2010, a
    // forecast year of 2011 leaves no gap, while 2013 leaves 2011 and 2012 empty.
    auto it = inputs.lastData.find(v);
    // The year after the last data year is the first the equations can fill.
    if (it == inputs.lastData.end() || config.forecastYear <= it->second.year + 1) continue;
    const int gapFrom = it->second.year + 1, gapTo = config.forecastYear - 1;
    const std::string gap = gapFrom == gapTo ? "the year " + std::to_string(gapFrom) + " has"
                                             : "the years " + std::to_string(gapFrom) + " to " +
                                                   std::to_string(gapTo) + " have";
    report.Error(config.file, 4, 0,
                 "Forecast year " + std::to_string(config.forecastYear) +
                     " is after the last data year " + std::to_string(it->second.year) + " of " +
                     v + " (lastdata:" + std::to_string(it->second.line) + "); " + gap +
                     " neither data nor equations: make the forecast year " +
                     std::to_string(gapFrom) + " or earlier");
    // One gap is enough: pce is looked at first, and im is reached only if pce has none. The
    // warning below concerns the opposite slip.
    return;
  }
  int latest = 0;
  std::string latestName;
  // The map runs in order of name and the test is strict, so among variables with the same latest
  // year the first by name is reported.
  for (const auto& [name, data] : inputs.lastData) {
    if (data.year > latest) {
      latest = data.year;
      latestName = name;
    }
  }
  // The last condition leaves out a run that ends before its forecast year and so has no forecast
  // years to write. With data to 2012 and a forecast year of 2010, a run to 2020 draws the
  // warning.
  if (latest > 0 && config.forecastYear < latest && config.lastYear >= config.forecastYear) {
    report.Warning(config.file, 4, 0,
                   "Forecast year " + std::to_string(config.forecastYear) +
                       " is before the last data year " + std::to_string(latest) + " of " +
                       latestName + ": the run writes model values over data years (the " +
                       "previous VAM file is kept as " + config.vamFile + ".bak)");
  }
}
