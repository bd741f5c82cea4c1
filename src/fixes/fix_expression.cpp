/*
 * Turns a fix's text into its values for the last two periods. The text is checked, copied to a
 * local buffer and evaluated as a whole series, of which only the end is used; each refusal is
 * counted and reported.
 */
#include "fixes/fix_expression.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/failure_count.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"

bool EvaluateFixText(Chopper& reader, const char* text, int16_t vectorIndex, int16_t macroIndex,
                     const char* what, float* now, float* before) {
  if (text == nullptr || text[0] == '\0') {
    CountFailureMessage();
    std::printf("%s needs an expression and has none; it is skipped.\n", what);
    return false;
  }
  size_t length = std::strlen(text);
  if (length > static_cast<size_t>(kFixTextBuffer - 2)) {
    CountFailureMessage();
    std::printf("The expression of %s has %zu characters, more than %d; it is skipped.\n", what,
                length, kFixTextBuffer - 2);
    return false;
  }
  char buffer[kFixTextBuffer];
  std::memcpy(buffer, text, length);
  // The line end closes the expression. The longest text, 498 characters, fills the 500 places
  // with it and the zero.
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  // Set before evaluate, which reads them as its context; they keep these values after the return.
  macroFixIndex = macroIndex;
  vectorFixIndex = vectorIndex;
  reader.setInput(buffer);
  std::vector<float> result;
  int16_t end = evaluate(reader, result);
  // The reader must not keep the buffer once it is gone.
  static const char kNothing[] = "";
  reader.setInput(kNothing);
  size_t n = static_cast<size_t>(SeriesLength());
  if (end == kEndError || end == kEndEscape || result.size() < n || n == 0) {
    CountFailureMessage();
    std::printf("The expression of %s cannot be evaluated; it is skipped.\n", what);
    return false;
  }
  *now = result[n - 1];
  *before = n >= 2 ? result[n - 2] : kMissingValue;
  return true;
}
