/*
 * Checks heart.dim, heart.dat and the optimisation file and puts what it finds in the report.
 * CheckCoefficientFiles first takes the type and count of each equation from heart.dim, then walks
 * heart.dat by them and adds each equation's name and count to inputs.equations.
 * CheckOptimisationFile looks its names up in that list, so it has to run afterwards. A bad number
 * is reported and passed over, but a check stops where it can no longer tell which line comes
 * next.
 */
#include "driver/coefficient_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "base/names.h"
#include "base/strict_text.h"
#include "model/model_run.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"

namespace {

constexpr const char* kDim = "heart.dim";
constexpr const char* kDat = "heart.dat";
// The model's investment equation: equation 8 with three coefficients.
constexpr size_t kInvestmentEquation = 7;

// What one equation line of heart.dim gives. In heart.dat type 's' has more after the
// coefficients: a rho line, a SEE line, a heading and a count x count matrix.
struct Dimension {
  char type = 'x';
  long count = 0;
};

bool Blank(const std::string& line) {
  return SplitWords(line, 0).empty();
}

// Index of the first line at or after `i` that is not blank, or lines.size().
size_t NextFilled(const std::vector<std::string>& lines, size_t i) {
  while (i < lines.size() && Blank(lines[i])) ++i;
  return i;
}

constexpr size_t kDimensionChars = 19;  // the run reads so much of each line

// A count as the run reads it from `text` (leading blanks, a sign, digits);
// false when there are no digits. *glued tells that a letter, a point or a
// comma follows the digits, so that the count read is not the one written.
bool LeadingCount(const std::string& text, long* value, bool* glued) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // The limit of ten characters includes the sign; a longer number is refused just like one
  // without digits. "12abc" gives 12 with *glued set, "12 abc" gives 12 without it.
  if (i == digits || i - start > 10) return false;
  *value = std::strtol(text.c_str() + start, nullptr, 10);
  *glued = i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' || text[i] == ',');
  return true;
}

// Fills *dims in file order and returns true only when every announced equation was read. After
// false *dims may have gaps, so its indexes no longer match equation numbers and the caller must
// not use it.
bool ReadDimensions(CheckReport& report, std::vector<Dimension>* dims) {
  std::vector<std::string> lines;
  if (!ReadTextLines(kDim, &lines)) {
    report.ErrorRunReports(kDim, 0, 0, "does not exist; the run ends with status 3 without it");
    return false;
  }
  // Words after the numbers are not read.
  const std::string head = lines.empty() ? "" : lines[0].substr(0, kDimensionChars);
  long count = 0;
  bool glued = false;
  // LeadingCount has to come first, since it sets count. An empty file gets here with an empty
  // head, has no digits and is reported the same way.
  if (!LeadingCount(head, &count, &glued) || count < 0 || count > 32767) {
    report.ErrorRunReports(kDim, 1, 0,
                           "the first line gives the number of equations, a whole number from 1 "
                           "on; the run ends with status 4 here");
    return false;
  }
  // The count is within 0..32767 here. "8.5" arrives as 8 with glued set, and 0 is refused because
  // no equation would follow.
  if (glued || count < 1) {
    report.Error(kDim, 1, 0,
                 Quoted(head) + " is read as " + std::to_string(count) +
                     " equations; the first line gives the number of equations, a whole number "
                     "from 1 on");
    return false;
  }
  bool ok = true;
  for (long e = 0; e < count; ++e) {
    size_t i = static_cast<size_t>(e) + 1;
    int n = static_cast<int>(i) + 1;
    if (i >= lines.size()) {
      report.ErrorRunReports(
          kDim, n, 0,
          "missing: the first line announces " + std::to_string(count) +
              " equations; give each its type letter and coefficient count (s3, x2)");
      return false;
    }
    const std::string text = lines[i].substr(0, kDimensionChars);
    Dimension d;
    long k = 0;
    bool gluedCount = false;
    // The empty test must come first, because substr(1) of an empty string throws. A lone letter
    // gives an empty rest, which LeadingCount refuses for want of digits.
    if (text.empty() || !LeadingCount(text.substr(1), &k, &gluedCount) || k < 0 || k > 32767) {
      report.ErrorRunReports(kDim, n, 1,
                             Quoted(text) +
                                 " is not a type letter followed by a coefficient count (s3, x2); "
                                 "the run ends with status 4 here");
      ok = false;
      // The remaining lines are still checked, so one pass reports all bad equation lines.
      continue;
    }
    // "s3.5" gets here as type s with 3 coefficients, and "12" as type 1 with 2: readable, but
    // hardly what was written.
    if (gluedCount || !std::isalpha(static_cast<unsigned char>(text[0]))) {
      report.Error(kDim, n, 1,
                   Quoted(text) + " is read as type " + Quoted(std::string(1, text[0])) + " with " +
                       std::to_string(k) +
                       " coefficients; write a type letter followed by a coefficient count (s3, "
                       "x2)");
      ok = false;
      continue;
    }
    d.type = text[0];
    d.count = k;
    dims->push_back(d);
  }
  // Only the first filled line beyond the announced equations is reported.
  for (size_t i = static_cast<size_t>(count) + 1; i < lines.size(); ++i) {
    if (Blank(lines[i])) continue;
    report.Warning(kDim, static_cast<int>(i) + 1, 0,
                   "is not read: the first line announces " + std::to_string(count) + " equations");
    break;
  }
  return ok;
}

// Reads `n` strict numbers from line index `i` on; returns the index of the
// line after the last one, or lines.size() + 1 when the file ends first.
size_t ReadNumbers(const std::vector<std::string>& lines, size_t i, long n, bool last,
                   const std::string& what, int block, CheckReport& report) {
  // With nothing to read no line is used up, so the next part is looked for from the same line.
  if (n == 0) return i;
  WordCursor cursor(lines, i);
  TextWord w;
  for (long k = 0; k < n; ++k) {
    if (!cursor.Next(&w)) {
      report.Error(
          kDat, block, 0,
          "the file ends before the " + std::to_string(n) + " " + what + " of this equation");
      // A successful read returns at most lines.size(), so this larger value tells the caller that
      // the file ended too early.
      return lines.size() + 1;
    }
    double v;
    // A word that is no number still counts as one of the n, which keeps the later numbers and
    // blocks in step.
    if (!StrictReal(w.text, &v))
      report.Error(kDat, w.line, w.column, Quoted(w.text) + " is not a number");
  }
  // Text after the last number is skipped; another number there is one too many.
  std::vector<TextWord> rest = cursor.Rest();
  // With n = 3, the line "1 2 3 4" is reported for its 4, while "1 2 3 note" passes. `last` is set
  // when nothing more is expected in the file, and then what follows is ignored.
  if (!last && !rest.empty() && LooksNumeric(rest[0].text)) {
    report.Error(kDat, rest[0].line, rest[0].column,
                 Quoted(rest[0].text) + " is more than the " + std::to_string(n) + " " + what +
                     " of heart.dim; the run skips it");
  }
  return cursor.line() + 1;
}

// "label = number": the line at `i` must hold '=' and then a number.
bool ReadEquals(const std::vector<std::string>& lines, size_t i, const char* what,
                CheckReport& report) {
  // The callers come from NextFilled, which gives lines.size() when only blank lines are left; the
  // report then names the last line.
  if (i >= lines.size()) {
    report.Error(kDat, static_cast<int>(lines.size()), 0,
                 std::string("the file ends before the ") + what + " line");
    return false;
  }
  size_t eq = lines[i].find('=');
  int n = static_cast<int>(i) + 1;
  if (eq == std::string::npos) {
    report.Error(kDat, n, 0, std::string("the ") + what + " line needs \"" + what + " = VALUE\"");
    return false;
  }
  std::vector<TextWord> words = SplitWords(lines[i].substr(eq + 1), n);
  double v;
  // A bad value is reported but the result is still true: the line is there, so the place of the
  // next part is known. The column is the one just after '=': for "rho = 0.5" '=' has index 4 and
  // the report says column 6.
  if (words.empty() || !StrictReal(words[0].text, &v)) {
    report.Error(kDat, n, static_cast<int>(eq) + 2,
                 std::string("the ") + what + " after '=' is not a number");
  }
  return true;
}

// Walks heart.dat with one index i, which each step moves to the line after what it has read.
// Errors in the structure return at once, since every later block would be looked for in the wrong
// place.
void ReadBlocks(const std::vector<Dimension>& dims, CheckInputs& inputs, CheckReport& report) {
  std::vector<std::string> lines;
  if (!ReadTextLines(kDat, &lines)) {
    report.ErrorRunReports(kDat, 0, 0, "does not exist; the run ends with status 3 without it");
    return;
  }
  size_t i = 0;
  for (size_t e = 0; e < dims.size(); ++e) {
    const Dimension& d = dims[e];
    const bool last = e + 1 == dims.size();
    const std::string number = "equation " + std::to_string(e + 1);
    i = NextFilled(lines, i);
    if (i >= lines.size()) {
      report.Error(kDat, static_cast<int>(lines.size()), 0,
                   "the file ends before " + number + " of the " + std::to_string(dims.size()) +
                       " that heart.dim gives");
      return;
    }
    const int heading = static_cast<int>(i) + 1;
    // NextFilled has stopped on a filled line, so there is a first word to take.
    std::string name = SplitWords(lines[i], heading)[0].text;
    // Stored before the rest of the block is checked, so the optimisation file can still refer to
    // this equation when its numbers are faulty.
    inputs.equations.emplace_back(name, d.count);
    i = NextFilled(lines, i + 1);
    std::vector<TextWord> coeff =
        i < lines.size() ? SplitWords(lines[i], static_cast<int>(i) + 1) : std::vector<TextWord>();
    if (coeff.empty() || coeff[0].text != "coeff") {
      report.ErrorRunReports(kDat, i < lines.size() ? static_cast<int>(i) + 1 : heading, 1,
                             "the line after the heading of " + number + " (" + name +
                                 ") must start with \"coeff\"; the run ends with status 4 here");
      return;
    }
    // For type 's' the coefficients are never the last numbers of the file, even in the last
    // equation, because the draw matrix follows.
    i = ReadNumbers(lines, i + 1, d.count, last && d.type != 's', "coefficients", heading, report);
    if (i > lines.size()) return;
    if (d.type != 's') continue;
    i = NextFilled(lines, i);
    if (!ReadEquals(lines, i, "rho", report)) return;
    i = NextFilled(lines, i + 1);
    if (!ReadEquals(lines, i, "SEE", report)) return;
    // One heading line, then the n x n draw matrix.
    i = ReadNumbers(lines, i + 2, d.count * d.count, last, "draw matrix values", heading, report);
    if (i > lines.size()) return;
  }
}

// The objective, as the optimiser resolves it: a macro series of the model
// that the macro bank holds, or an element of a vector the model declares and
// the VAM file holds (no digits: element 1). Empty when it is one, else what is
// wrong with it.
std::string ObjectiveProblem(const CheckInputs& inputs, const std::string& name) {
  const CheckedConfig& config = inputs.config;
  const std::vector<std::string> series = ModelSeriesNames();
  // The bank is opened only for a name that is a series of the model. If the bank cannot be opened
  // or lacks the series, the name may still be a vector element, so the search goes on below.
  if (!config.macroBank.empty() && config.macroBank != "none" &&
      std::find(series.begin(), series.end(), name) != series.end()) {
    VeskBank bank(config.macroBank);  // read-only
    if (bank.isOpen() && bank.find(name) >= 0) return "";
  }
  std::string stem;
  const int element = SplitNameNumber(name.c_str(), &stem);
  bool declared = false;
  for (const std::string& v : ModelVariableNames())
    declared = declared || (v == stem && v != "AM" && v != "FM");
  // -1 stands for a stem that is not accepted as a model vector as well as for a missing VAM file,
  // so both end in the same message.
  const int entry = declared && inputs.vam ? inputs.vam->find(stem) : -1;
  if (entry < 0) {
    return "the objective " + Quoted(name) +
           " is neither a macro series of the model nor an element of one of its vectors (such "
           "as invtot or out3); the run skips the optimisation";
  }
  // The cast makes the product a long. A 3 x 4 entry has 12 elements, so elements 1 to 12 are
  // valid.
  const long size = static_cast<long>(inputs.vam->rows[entry]) * inputs.vam->cols[entry];
  if (element >= 1 && element <= size) return "";
  return "the objective " + Quoted(name) + " names element " + std::to_string(element) + " of " +
         stem + ", which has " + std::to_string(size) + " elements; the run skips the optimisation";
}

}  // namespace

void CheckCoefficientFiles(CheckInputs& inputs, CheckReport& report) {
  std::vector<Dimension> dims;
  // Without sound counts from heart.dim the blocks of heart.dat cannot be told apart, so that file
  // is not read at all.
  if (!ReadDimensions(report, &dims)) return;
  if (dims.size() <= kInvestmentEquation || dims[kInvestmentEquation].count < 3) {
    report.Warning(kDim, static_cast<int>(kInvestmentEquation) + 2, 0,
                   "the model's investment equation is equation 8 with 3 coefficients; without "
                   "it investment is 0 after the forecast year");
  }
  ReadBlocks(dims, inputs, report);
}

void CheckOptimisationFile(CheckInputs& inputs, CheckReport& report) {
  const CheckedConfig& config = inputs.config;
  const std::string& file = config.optimizeSpec;
  if (file.empty()) return;
  std::vector<std::string> lines;
  if (!ReadTextLines(file, &lines)) {
    report.ErrorRunReports(config.file, 13, 0,
                           "the optimisation file " + Quoted(file) +
                               " does not exist; give its name, or none for no optimisation");
    return;
  }
  if (lines.empty() || Blank(lines[0])) {
    report.ErrorRunReports(file, 1, 0, "the first line names the objective");
    return;
  }
  const TextWord objective = SplitWords(lines[0], 1)[0];
  // The objective can only be judged against an opened VAM file; without one problem stays empty
  // and nothing is reported here.
  const std::string problem =
      inputs.vamOpened ? ObjectiveProblem(inputs, objective.text) : std::string();
  if (!problem.empty()) report.ErrorRunReports(file, 1, objective.column, problem);
  std::vector<TextWord> second =
      lines.size() > 1 ? SplitWords(lines[1], 2) : std::vector<TextWord>();
  long capacity = 0;
  // An unusable capacity ends the check, as the step count at the end has nothing to be compared
  // with. Past this point second[0] exists.
  if (second.empty() || !StrictInteger(second[0].text, &capacity) || capacity < 1) {
    report.Error(file, 2, second.empty() ? 0 : second[0].column,
                 "the second line gives MaxParameters, a whole number above the number of "
                 "non-zero steps");
    return;
  }
  // Only a '#' in the first column makes a comment; the index must be that of an existing line.
  auto comment = [&](size_t k) { return !lines[k].empty() && lines[k][0] == '#'; };
  long steps = 0;
  size_t i = 2;
  while (true) {
    while (i < lines.size() && (comment(i) || Blank(lines[i]))) ++i;
    if (i >= lines.size()) break;
    const int nameLine = static_cast<int>(i) + 1;
    TextWord name = SplitWords(lines[i], nameLine)[0];
    // -1 marks a name not found, since 0 is a valid count. With two equations of the same name the
    // first one counts.
    long count = -1;
    for (const auto& [equation, coefficients] : inputs.equations) {
      if (equation == name.text) {
        count = coefficients;
        break;
      }
    }
    if (count < 0) {
      report.ErrorRunReports(file, nameLine, name.column,
                             Quoted(name.text) + " is not the name of an equation of heart.dat");
      // Without the equation's count there is no telling where its steps end and the next name
      // begins.
      return;
    }
    ++i;
    while (i < lines.size() && comment(i)) ++i;
    if (i >= lines.size()) break;  // a name without steps ends the list
    WordCursor cursor(lines, i);
    TextWord w;
    for (long k = 0; k < count; ++k) {
      // When the file ends among the steps the cursor stays on the last line, so i becomes
      // lines.size() and the outer loop ends too.
      if (!cursor.Next(&w)) break;
      double step = 0;
      if (!StrictReal(w.text, &step)) {
        report.Error(file, w.line, w.column, Quoted(w.text) + " is not a step (a number)");
      } else if (step != 0) {
        // Counted over all equations of the file; zero steps take no room.
        ++steps;
      }
    }
    // Goes on after the line of the last step read, so other words on that line are skipped.
    i = cursor.line() + 1;
  }
  // Equality is refused too: 5 non-zero steps need a MaxParameters of at least 6.
  if (steps >= capacity) {
    report.ErrorRunReports(file, 2, second[0].column,
                           "MaxParameters " + std::to_string(capacity) +
                               " must be larger than the " + std::to_string(steps) +
                               " non-zero steps");
  }
}
