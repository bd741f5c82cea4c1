/*
 * Reads the equations' coefficients from "heart.dim" and "heart.dat" and writes them back in the
 * same layout. The dimensions come first, because ReadBlock takes from the table how many numbers
 * a block holds and whether rho, SEE and a draw matrix follow. HeartReader's words, skips and
 * numbers share one line buffer and position, so each read starts where the last one stopped.
 * Blocks carry no index of their own and must be read in file order, from the start or after
 * Restart.
 */
#include "optim/coefficient_file.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/support.h"

namespace {

// Characters of a "heart.dim" line that count.
constexpr int kDimensionLineChars = 19;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // The first pass only measures the text. It uses up args, so the second pass needs the copy.
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads a count of 0..32767 at the start of `text` (leading blanks and a sign
// allowed). False when there are no digits or the value is out of range.
bool ParseCount(const char* text, int16_t* count) {
  char* end = nullptr;
  // Parsing stops at the first character that is no digit, so "12 equations" gives 12. A number
  // too large for long comes back as the largest long and fails the range check.
  long value = std::strtol(text, &end, 10);
  if (end == text || value < 0 || value > INT16_MAX) return false;
  *count = static_cast<int16_t>(value);
  return true;
}

// Returns false so that a caller can set the message and fail in one statement.
bool Truncated(std::string* err, int number, const std::string& name, const char* expected) {
  *err = Format("\nheart.dat ends in equation %d for %s where %s is expected\n", number,
                name.c_str(), expected);
  return false;
}

}  // namespace

bool ReadDimensionsFrom(FILE* file, CoefficientTable* table, std::string* err) {
  *table = CoefficientTable();
  std::string text;
  int16_t count = 0;
  if (!ReadLimitedLine(file, kDimensionLineChars, &text) || !ParseCount(text.c_str(), &count)) {
    *err = Format("\nheart.dim does not start with the number of equations: %s\n", text.c_str());
    return false;
  }
  table->equationTypes.assign(count, ' ');
  table->coefficientCounts.assign(count, 0);
  for (int i = 0; i < count; ++i) {
    if (!ReadLimitedLine(file, kDimensionLineChars, &text)) {
      *err = Format("\nheart.dim gives %d equations but ends before the line of equation %d\n",
                    count, i + 1);
      return false;
    }
    // The first character is the type and the count follows it: "s 5" gives type 's' and 5
    // coefficients. An empty line is refused first, since text + 1 would lie past its end.
    if (text.empty() || !ParseCount(text.c_str() + 1, &table->coefficientCounts[i])) {
      *err = Format(
          "\nheart.dim line %d does not give the type and coefficient count of "
          "equation %d: %s\n",
          i + 2, i + 1, text.c_str());
      return false;
    }
    table->equationTypes[i] = text[0];
  }
  // Set only once every line has been read, so a failed read leaves the count of a new table.
  table->equationCount = count;
  table->rho.assign(count, 0.0f);
  table->SEE.assign(count, 0.0f);
  table->equationNames.assign(count, std::string());
  return true;
}

// Needs the counts from ReadDimensionsFrom; every coefficient starts at 0.
void AllocateCoefficients(CoefficientTable* table) {
  table->coefficients.resize(table->equationCount);
  for (int i = 0; i < table->equationCount; ++i) {
    table->coefficients[i].assign(table->coefficientCounts[i], 0.0f);
  }
}

bool DrawMatrix::Allocate(int16_t size) {
  Free();
  // Size 0 succeeds with an empty matrix, so an equation without coefficients is no error.
  if (size <= 0) return true;
  m = AllocRealMatrix(0, static_cast<int16_t>(size - 1), 0, static_cast<int16_t>(size - 1));
  if (m.empty()) return false;
  // Free derives the bounds it passes from n, so n must match the allocated matrix.
  n = size;
  return true;
}

void DrawMatrix::Free() {
  if (!m.empty()) FreeRealMatrix(m, 0, static_cast<int16_t>(n - 1), 0);
  m = RealMatrix();
  n = 0;
}

// The buffer is emptied along with the rewind; otherwise the rest of the old line would be read
// before the file's first.
void HeartReader::Restart() {
  std::rewind(file_);
  line_[0] = '\0';
  position_ = 0;
}

// Makes line_[position_] the next character of the file, reading the next
// piece of a line when the current one is used up. False at the end of the file.
bool HeartReader::Fill() {
  // A line longer than the buffer arrives in several pieces, which the callers see as one
  // continuous line.
  while (position_ >= kScanLineSize - 1 || line_[position_] == '\0') {
    if (std::fgets(line_, kScanLineSize, file_) == nullptr) {
      line_[0] = '\0';
      position_ = 0;
      return false;
    }
    position_ = 0;
  }
  return true;
}

int HeartReader::Peek() {
  // The cast keeps a byte such as 0xFF from being taken for EOF.
  return Fill() ? static_cast<unsigned char>(line_[position_]) : EOF;
}

int HeartReader::Get() {
  int c = Peek();
  if (c != EOF) ++position_;
  return c;
}

// Skips through the end of the current line. False when the file had ended.
bool HeartReader::SkipLine() {
  // A last line without a newline still counts as skipped; only a read that finds nothing fails.
  int c = Get();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') c = Get();
  return true;
}

bool HeartReader::SkipPast(char wanted) {
  for (int c = Get(); c != EOF; c = Get()) {
    if (c == wanted) return true;
  }
  return false;
}

// Next word, passing over white space and line ends; the character after it
// is left unread. False at the end of the file.
bool HeartReader::Word(std::string* word) {
  word->clear();
  while (IsBlank(Peek())) Get();
  if (Peek() == EOF) return false;
  while (Peek() != EOF && !IsBlank(Peek())) word->push_back(static_cast<char>(Get()));
  return true;
}

bool HeartReader::Number(float* value) {
  return NextFloat(*value, file_, line_, position_) == 1;
}

bool HeartReader::ReadBlock(const CoefficientTable& table, int16_t index, HeartBlock* block,
                            std::string* err) {
  const int number = index + 1;
  const bool last = index == table.equationCount - 1;
  const int16_t n = table.coefficientCounts[index];
  // Cleared because a failed matrix allocation returns false without a message, which tells it
  // apart from a malformed file.
  err->clear();

  if (!Word(&block->name)) {
    *err = Format("\nheart.dat ends before the heading line of equation %d\n", number);
    return false;
  }
  // Only the first word of the heading is the name; the rest of the line is dropped.
  SkipLine();
  std::string word;
  if (!Word(&word)) return Truncated(err, number, block->name, "the coeff line");
  if (word != "coeff") {
    *err = Format("\nFound %s when I was expecting  Coeff\n", word.c_str()) +
           Format("before equation %d for %s (?) in heart.dat\n", number, block->name.c_str());
    return false;
  }
  // Also drops the '=' after "coeff", which the search for rho's '=' could otherwise meet when
  // there are no coefficients.
  SkipLine();

  block->coefficients.assign(n, 0.0f);
  for (int k = 0; k < n; ++k) {
    if (!Number(&block->coefficients[k]))
      return Truncated(err, number, block->name, "a coefficient");
  }
  // Leaves the last line of values. With n = 0 no such line was begun, and a skip would swallow
  // the next one. In the last equation, SkipPast crosses the line end by itself.
  if (n > 0 && !last) SkipLine();
  if (table.equationTypes[index] != 's') return true;

  if (!SkipPast('=')) return Truncated(err, number, block->name, "the '=' before rho");
  if (!Number(&block->rho)) return Truncated(err, number, block->name, "rho");
  SkipLine();
  if (!SkipPast('=')) return Truncated(err, number, block->name, "the '=' before SEE");
  if (!Number(&block->SEE)) return Truncated(err, number, block->name, "SEE");
  SkipLine();
  if (!SkipLine())
    return Truncated(err, number, block->name, "the heading line of the draw matrix");

  if (!block->matrix.Allocate(n)) return false;
  for (int j = 0; j < n; ++j) {
    for (int r = 0; r < n; ++r) {
      if (!Number(&block->matrix.m[j][r])) {
        return Truncated(err, number, block->name, "a value of the draw matrix");
      }
    }
  }
  if (n > 0 && !last) SkipLine();
  return true;
}

// Writes the layout ReadBlock expects. Only the coefficients come from the caller's vector; rho,
// SEE and the matrix are repeated from the block that was read.
void WriteHeartBlock(FILE* out, char type, const std::string& name,
                     const std::vector<float>& coefficients, const HeartBlock& fromFile) {
  std::fprintf(out, "%s\n", name.c_str());
  std::fprintf(out, "coeff =\n");
  for (size_t k = 0; k < coefficients.size(); ++k) {
    // Breaks the line before the 4th, 7th and later coefficients, so 7 of them take lines of 3, 3
    // and 1.
    if (k > 0 && k % 3 == 0) std::fprintf(out, "\n");
    std::fprintf(out, "%f  ", static_cast<double>(coefficients[k]));
  }
  // No line is written for an empty list, matching the reader, which skips none when n is 0.
  if (!coefficients.empty()) std::fprintf(out, "\n");
  if (type != 's') return;
  std::fprintf(out, "rho = %6.3f\n", static_cast<double>(fromFile.rho));
  std::fprintf(out, "SEE = %12.6f\n", static_cast<double>(fromFile.SEE));
  // The reader skips one heading line before the matrix.
  std::fprintf(out, "draw matrix\n");
  for (int j = 0; j < fromFile.matrix.n; ++j) {
    for (int r = 0; r < fromFile.matrix.n; ++r) {
      // The leading space keeps neighbours apart even when a value fills all 12 places.
      std::fprintf(out, " %12.6f", static_cast<double>(fromFile.matrix.m[j][r]));
    }
    std::fprintf(out, "\n");
  }
}
