#include "expr/eval_entry.h"

#include <cstdio>
#include <vector>

#include "base/failure_count.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "store/declared_vars.h"
#include "store/vesk_date.h"

int EvaluateForYear(const std::string& text, int16_t year) {
  currentYear = year;
  periodCount = BankStartDate.frequency != 0
                    ? static_cast<int16_t>((VeskDate(year, 1, 1) - BankStartDate) + 1)
                    : 1;
  // The fixes hand their text over with a line end; so does this.
  std::string input = text + "\n";
  Chopper reader;
  reader.setInput(input.c_str());
  std::vector<float> result;
  const int failuresBefore = FailureMessageCount();
  int16_t end = evaluate(reader, result);
  if (end == kEndError || end == kEndEscape) return 1;
  const int n = SeriesLength();
  for (int i = 0; i < n; ++i) {
    int y = year - n + 1 + i;
    if (isMissing(result[static_cast<size_t>(i)])) {
      std::printf("%d missing\n", y);
    } else {
      std::printf("%d %.9g\n", y, result[static_cast<size_t>(i)]);
    }
  }
  // A name that was passed over leaves values that are not what was asked.
  return FailureMessageCount() > failuresBefore ? 1 : 0;
}
