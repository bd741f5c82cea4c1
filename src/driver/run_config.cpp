/*
 * Turns the configuration file into the run settings and sectors.ttl into OutfixCodes. ReadConfig
 * first fetches the sixteen values as blank-padded strings through ReadConfigLine, counting
 * failures, and converts them only when none failed, so one start reports the bad lines together.
 * The numeric helpers clamp to 16 bits, and names lose their padding before they are stored or
 * compared.
 */
#include "driver/run_config.h"

#include <cmath>
#include <cstdlib>

#include "base/exit_program.h"
#include "base/pauses.h"
#include "base/support.h"

namespace {

constexpr int kMaxSectors = 500;
constexpr size_t kOutfixColumn = 17;  // the 18th character

// Reads one physical line with its line end into `line`; false at the end of
// the file when nothing was read.
bool ReadLine(FILE* file, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A blank line still holds its '\n', so it counts as a line; only the end of the file gives
  // false.
  return !line->empty();
}

// Length of `line` without its line end ("\n", "\r\n" or none).
size_t TextLength(const std::string& line) {
  // "1998\r\n" has size 6 and text length 4, so a file with either line end fits the same widths.
  size_t n = line.size();
  if (n > 0 && line[n - 1] == '\n') --n;
  if (n > 0 && line[n - 1] == '\r') --n;
  return n;
}

// Clamps instead of wrapping: 40000 becomes 32767.
int16_t ToShort(long v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

int16_t ConfigInteger(const std::string& value) {
  return ToShort(TextToInt(value.c_str()));
}

// A real number truncated toward zero to 16 bits.
int16_t ConfigRealTruncated(const std::string& value) {
  double d = std::strtod(value.c_str(), nullptr);
  // NaN fails both comparisons below, and casting it to an integer would be undefined.
  if (std::isnan(d)) return 0;
  if (d >= INT16_MAX) return INT16_MAX;
  if (d <= INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(d);
}

std::string Trimmed(std::string text) {
  TrimTrailingBlanks(&text);
  return text;
}

int YesFlag(const std::string& value) {
  std::string v = Trimmed(value);
  return !v.empty() && v[0] == 'y' ? 1 : 0;
}

}  // namespace

void TrimTrailingBlanks(std::string* text) {
  // For a text of blanks alone the search gives npos, and erasing from 0 empties it.
  size_t end = text->find_last_not_of(' ');
  text->erase(end == std::string::npos ? 0 : end + 1);
}

void EnsureExtension(std::string* name, const char* extension) {
  if (name->find('.') != std::string::npos) return;
  *name += '.';
  *name += extension;
}

int ReadConfigLine(FILE* file, std::string* value, int width) {
  std::string line;
  if (!ReadLine(file, &line)) return -1;
  size_t end = TextLength(line);
  if (end > static_cast<size_t>(kConfigLineMax)) {
    std::printf("Config line too long: %s\n", line.c_str());
    value->assign(static_cast<size_t>(width), ' ');
    return -1;
  }
  size_t semi = line.find(';');
  if (semi == std::string::npos || semi >= end) {
    std::printf("Config line missing ;: %s\n", line.c_str());
    PauseOrQuit();
    return -1;
  }
  // In "First year;  1998" the ';' is at 10, start moves to 13 and end is 17, which just fits
  // width 4. Blanks after the value count towards the width, so one more would be refused.
  size_t start = semi + 1;
  while (start < end && line[start] == ' ') ++start;  // blanks only: a tab is part of the value
  if (end - start > static_cast<size_t>(width)) {
    std::printf("Config line too long: %s\n", line.c_str());
    value->assign(line, start, static_cast<size_t>(width));
    return -1;
  }
  value->assign(line, start, end - start);
  value->resize(static_cast<size_t>(width), ' ');
  return 0;
}

int ReadConfig() {
  if (ConfigFileName.empty()) ConfigFileName = "kivo.cfg";
  FILE* file = std::fopen(ConfigFileName.c_str(), "r+");
  if (file == nullptr) {
    std::printf("Cannot open %s as the configuration file.\n", ConfigFileName.c_str());
    return -1;
  }
  static constexpr int kWidths[16] = {76, 4, 4, 4, 4, 3, 60, 60, 60, 60, 5, 3, 60, 7, 5, 5};
  std::string values[16];
  int errors = 0;
  for (int i = 0; i < 16; ++i) {
    // The end of the file fails without a message: a file with twelve good lines gives four
    // errors.
    if (ReadConfigLine(file, &values[i], kWidths[i]) != 0) ++errors;
  }
  if (errors > 0) {
    std::printf("There were %d errors in reading the configuration file.\n", errors);
    ExitProgram(1);
  }
  RunTitle = values[0];
  FirstYear = ConfigInteger(values[1]);
  LastYear = ConfigInteger(values[2]);
  ForecastYear = ConfigInteger(values[3]);
  ConfigLine5 = ConfigInteger(values[4]);
  // Padding guarantees a first character; an empty value reads as ' '.
  UseData = values[5][0];
  FixBankName = Trimmed(values[6]);
  MacroFixBankName = Trimmed(values[7]);
  VamFileName = Trimmed(values[8]);
  // Needs the trimmed name, or the extension would land behind the padding.
  EnsureExtension(&VamFileName, "vam");
  MacroBankName = Trimmed(values[9]);
  ConfigLine11 = ConfigInteger(values[10]);
  ConfigLine12 = ConfigInteger(values[11]);
  OptimizeSpecName = Trimmed(values[12]);
  Optimize = OptimizeSpecName.empty() || OptimizeSpecName == "none" ? 'n' : 'y';
  StochasticRuns = ConfigRealTruncated(values[13]);
  DrawFlag1 = YesFlag(values[14]);
  DrawCoefficients = YesFlag(values[15]);

  // Runs that draw nothing are switched off before the conflict test, so optimisation with a run
  // count but both flags off is accepted.
  if (StochasticRuns > 0 && DrawFlag1 == 0 && DrawCoefficients == 0) StochasticRuns = 0;
  if (Optimize == 'y' && StochasticRuns > 0) {
    std::printf("You cannot have both optimization and stochastic simulation.\n");
    std::printf("Fix .cfg file.\n");
    ExitProgram(1);
  }
  std::fclose(file);
  return 0;
}

int ReadSectorTitles() {
  FILE* file = std::fopen("sectors.ttl", "r");
  if (file == nullptr) {
    std::printf("Cannot open sectors.ttl file.\n");
    ExitProgram(1);
  }
  // Slot 0 is a filler so that codes[n] belongs to sector n; size() is therefore the number of the
  // next sector, and 500 sectors make 501 entries.
  std::vector<char> codes(1, ' ');
  bool illegal = false;
  std::string line;
  while (static_cast<int>(codes.size()) <= kMaxSectors && ReadLine(file, &line)) {
    int sector = static_cast<int>(codes.size());
    // A line too short to hold a code reads as a blank code.
    char code = kOutfixColumn < TextLength(line) ? line[kOutfixColumn] : ' ';
    if (code != 'e' && code != 'd' && code != 'i') {
      std::printf("Illegal outfix code %c in sector %d replaced by e.\n", code, sector);
      code = 'e';
      illegal = true;
    }
    codes.push_back(code);
  }
  std::fclose(file);
  // One pause serves all the replaced codes; ESC here ends the program before OutfixCodes is
  // changed.
  if (illegal) PauseOrQuit();
  OutfixCodes = std::move(codes);
  return 0;
}
