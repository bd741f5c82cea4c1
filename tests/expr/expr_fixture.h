// A small in-memory model for expression tests: a series length of 4 periods
// (2000..2003, 2003 being solved), macro series bound by name, and a scripted
// console whose keys answer the prompts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "store/declared_vars.h"
#include "store/tseries.h"
#include "store/vesk_date.h"

struct EvalResult {
  int code = 0;
  std::vector<float> values;
  std::string out;      // standard output
  std::string console;  // direct console output
};

// Evaluates `text` with `keys` at the console.
inline EvalResult EvaluateText(const std::string& text, const std::string& keys = "") {
  ScopedConsole console(keys);
  Chopper reader;
  reader.setInput(text.c_str());
  EvalResult r;
  // Standard output is captured apart from the console's own output, so a test can tell which of
  // the two a message went to.
  testing::internal::CaptureStdout();
  r.code = evaluate(reader, r.values);
  r.out = testing::internal::GetCapturedStdout();
  r.console = console.console.output;
  // Cuts or pads the result to the series length; padding is 0, so a result left empty compares
  // equal to {0, 0, 0, 0}.
  r.values.resize(static_cast<size_t>(SeriesLength()));
  return r;
}

// Swaps the global series table and dates for a known model and puts them back afterwards. The
// table holds plain pointers, while series_ owns the series, so TearDown must restore the table
// before the fixture is destroyed.
class ExprTest : public testing::Test {
 protected:
  void SetUp() override {
    savedTable_ = SeriesTable;
    savedStart_ = BankStartDate;
    savedCount_ = periodCount;
    savedYear_ = currentYear;
    SeriesTable.clear();
    BankStartDate = VeskDate(2000, 1, 1);
    periodCount = 4;
    currentYear = 2003;
    vectorFixIndex = -1;
    macroFixIndex = -1;
    Bind("x", {1, 2, 3, 4});
    Bind("y", {10, 20, 30, 40});
    Bind("m", {5, kMissingValue, 7, 8});
    // The zeros exercise division: y/z is expected to give {10, 10, 30, 10}, the dividend standing
    // where z is 0.
    Bind("z", {0, 2, 0, 4});
  }
  void TearDown() override {
    SeriesTable = savedTable_;
    BankStartDate = savedStart_;
    periodCount = savedCount_;
    currentYear = savedYear_;
  }

  void Bind(const std::string& name, std::vector<float> values) {
    auto s = std::make_unique<Tseries>();
    s->name = name;
    // Taken before the push, so it equals the position in SeriesTable, which SetUp emptied: x is
    // 0, y is 1.
    s->index = static_cast<int16_t>(series_.size());
    s->values = std::move(values);
    SeriesTable.push_back(s.get());
    series_.push_back(std::move(s));
  }

  static EvalResult Eval(const std::string& text, const std::string& keys = "") {
    return EvaluateText(text, keys);
  }

  std::vector<std::unique_ptr<Tseries>> series_;
  std::vector<Tseries*> savedTable_;
  VeskDate savedStart_;
  int16_t savedCount_ = 0;
  int16_t savedYear_ = 0;
};

// Compares series, a missing value matching only a missing value.
inline testing::AssertionResult SameSeries(const std::vector<float>& want,
                                           const std::vector<float>& got) {
  bool same = want.size() == got.size();
  for (size_t i = 0; same && i < want.size(); ++i) {
    // Tested before the tolerance, since a missing value is about -1e-6 and would otherwise pass
    // as equal to 0.
    if (isMissing(want[i]) || isMissing(got[i])) {
      same = isMissing(want[i]) && isMissing(got[i]);
    } else {
      // Relative above 1 and absolute below: 40 may differ by 4e-4, 0.5 by 1e-5.
      same = std::abs(want[i] - got[i]) <= 1e-5f * std::max(1.0f, std::abs(want[i]));
    }
  }
  if (same) return testing::AssertionSuccess();
  auto show = [](const std::vector<float>& v) {
    std::string s;
    for (float f : v) s += (isMissing(f) ? std::string("M") : std::to_string(f)) + " ";
    return s;
  };
  return testing::AssertionFailure() << "want " << show(want) << "got " << show(got);
}

// SameSeries asks isMissing, so this need only lie within its band, not match kMissingValue bit
// for bit.
constexpr float M = -1.0e-6f;  // the missing value in expected series
