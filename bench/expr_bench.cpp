// The expression evaluator on bound macro series of 60 periods. The pair sums
// the same eight series, once as one flat chain and once with every term in
// its own parentheses, so the difference is the cost of a nested evaluation
// (its two work series and its frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "store/declared_vars.h"
#include "store/tseries.h"
#include "store/vesk_date.h"

namespace {

constexpr int kPeriods = 60;

struct Model {
  Model() {
    BankStartDate = VeskDate(1960, 1, 1);
    periodCount = kPeriods;
    for (int k = 0; k < 8; ++k) {
      auto s = std::make_unique<Tseries>();
      s->name = "s" + std::to_string(k);
      s->values.assign(kPeriods, 1.0f + k);
      SeriesTable.push_back(s.get());
      series.push_back(std::move(s));
    }
  }
  std::vector<std::unique_ptr<Tseries>> series;
};

void Evaluate(benchmark::State& state, const std::string& text) {
  static Model model;
  ScopedConsole console;
  std::vector<float> result;
  for (auto _ : state) {
    Chopper reader;
    reader.setInput(text.c_str());
    benchmark::DoNotOptimize(evaluate(reader, result));
    benchmark::ClobberMemory();
  }
}

void BM_EvaluateFlatSum(benchmark::State& state) {
  Evaluate(state, "s0+s1*2+s2+s3*2+s4+s5*2+s6+s7*2\n");
}
BENCHMARK(BM_EvaluateFlatSum);

void BM_EvaluateParenthesisedSum(benchmark::State& state) {
  Evaluate(state, "(s0)+(s1*2)+(s2)+(s3*2)+(s4)+(s5*2)+(s6)+(s7*2)\n");
}
BENCHMARK(BM_EvaluateParenthesisedSum);

}  // namespace
