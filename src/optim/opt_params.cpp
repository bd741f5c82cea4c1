/*
 * Turns the optimisation parameter file into the parallel arrays of ParameterList, one entry for
 * each coefficient with a step other than 0. Name lines are read whole, while steps are scanned by
 * NextFloat from a separate buffer that it can refill from the same file. The table must already
 * hold the equation names, since a name line is matched against them.
 */
#include "optim/opt_params.h"

#include <cmath>
#include <cstring>

#include "base/scanners.h"
#include "base/support.h"

namespace {

constexpr size_t kLineChars = 749;
constexpr size_t kFirstLineChars = 499;
constexpr size_t kObjectiveNameChars = 60;
constexpr size_t kEquationNameChars = 39;

bool IsBlank(char c) {
  // Counting '\r' as blank keeps it off the end of a name in a file with CR LF line ends.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// First word of `line` (leading blanks passed over), at most `limit` characters.
std::string FirstWord(const std::string& line, size_t limit) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end]) && end - start < limit) ++end;
  return line.substr(start, end - start);
}

int FindEquation(const CoefficientTable& table, const std::string& name) {
  for (int i = 0; i < table.equationCount && i < static_cast<int>(table.equationNames.size());
       ++i) {
    // The match is exact, including case, and the first of two equal names wins.
    if (table.equationNames[i] == name) return i;
  }
  return -1;
}

int ListFull() {
  std::printf("You need a larger MaxParameters at top of MaxSpec.dat file.\n");
  return -1;
}

// Reads into `line` the next line that does not start with '#', skipping the
// rest of each comment line too long for the buffer. False at the end of the file.
bool NextStepsLine(FILE* file, char* line) {
  for (;;) {
    if (std::fgets(line, kScanLineSize, file) == nullptr) return false;
    if (line[0] != '#') return true;
    // A long comment arrives in pieces. A later piece need not start with '#', so without this
    // loop it would be taken for steps.
    while (std::strchr(line, '\n') == nullptr) {
      if (std::fgets(line, kScanLineSize, file) == nullptr) return false;
    }
  }
}

}  // namespace

int ReadOptimizationSpec(FILE* file, const CoefficientTable& table, ParameterList* list) {
  *list = ParameterList();
  std::string line;
  if (ReadLimitedLine(file, kFirstLineChars, &line)) {
    list->objectiveName = FirstWord(line, kObjectiveNameChars);
  }
  if (ReadLimitedLine(file, kLineChars, &line)) list->maxParameters = TextToInt(line.c_str());

  while (ReadLimitedLine(file, kLineChars, &line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::string name = FirstWord(line, kEquationNameChars);
    if (name.empty()) continue;
    int equation = FindEquation(table, name);
    if (equation < 0) {
      std::printf("%s is not the name of a dependent variable.\n", name.c_str());
      return -1;
    }

    char steps[kScanLineSize];
    // A file that ends after a name line is no error; the parameters read so far stand.
    if (!NextStepsLine(file, steps)) return 0;
    int16_t position = 0;
    for (int slot = 0; slot < table.coefficientCounts[equation]; ++slot) {
      float step = 0.0f;
      // Text that is not a number, or the end of the file, ends this equation's steps and keeps
      // those already stored.
      if (NextFloat(step, file, steps, position) != 1) break;
      // Written as a negated comparison so that a NaN step is passed over like 0. Negative steps
      // are kept.
      if (!(std::fabs(step) > 0.0f)) continue;
      if (list->parameterCount >= list->maxParameters || list->parameterCount == INT16_MAX) {
        return ListFull();
      }
      list->parameterNames.push_back(table.equationNames[equation]);
      list->parameterEquations.push_back(static_cast<int16_t>(equation));
      list->parameterSlots.push_back(static_cast<int16_t>(slot));
      list->parameterSteps.push_back(step);
      ++list->parameterCount;
      // Reaching the capacity already counts as full: with MaxParameters 3, the third step is
      // stored and then ends the reading with -1. MaxParameters must therefore exceed the number
      // of parameters.
      if (list->parameterCount == list->maxParameters) return ListFull();
    }
    // The rest of the line that held the last step is not read.
    if (std::strchr(steps, '\n') == nullptr) ReadLimitedLine(file, 0, &line);
  }
  return 0;
}
