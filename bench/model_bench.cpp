// Speed of the model's solvers and of one model year.
//
// A sweep of Seidel or PSeidel over n sectors is n^2 multiply-adds; each
// benchmark reports its rate as FLOP/s (2 n^2 per sweep) beside a plain
// dot-product loop over the same matrix, so the ratio of the two is the
// solvers' overhead. Sums are accumulated in double in every loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "arrays/ivector.h"
#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/run_settings.h"
#include "model/model_objects.h"
#include "model/model_run.h"
#include "model/seidel.h"
#include "run_folder.h"
#include "store/declared_vars.h"

namespace {

// A dense, diagonally dominated model of n sectors: every row and column sums
// to less than 0.5, so both solvers converge.
struct DenseModel {
  explicit DenseModel(int16_t n)
      : n(n), A(n, n, 'n', 1, 1), x(n, 1, 'n', 1, 1), base(n, 1, 'n', 1, 1), dis(n, 1, 'n', 1, 1) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> coefficient(0.0f, 0.9f / n);
    for (int16_t i = 1; i <= n; ++i) {
      for (int16_t j = 1; j <= n; ++j) A[i][j] = coefficient(gen);
      x[i] = 0.0f;
      base[i] = 100.0f + i;
    }
    // A solution order is a permutation of the sectors: shuffled, so that
    // consecutive sectors are not neighbouring columns.
    std::vector<int16_t> sectors(n);
    for (int16_t j = 0; j < n; ++j) sectors[j] = static_cast<int16_t>(j + 1);
    std::shuffle(sectors.begin(), sectors.end(), gen);
    order.resize(n, 1, 0, 0);
    for (int16_t j = 0; j < n; ++j) order[j] = sectors[j];
    // The import equations stay idle: the year lies before the forecast.
    ForecastYear = 2100;
    currentYear = 2000;
    im.Release();
    im.resize(n, 1, 1, 1);
  }
  int16_t n;
  Matrix A;
  Vector x, base, dis;
  IVector order;
};

void SetRate(benchmark::State& state, int16_t n) {
  state.counters["FLOP/s"] = benchmark::Counter(
      2.0 * n * n, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

// The reference: y = A x row by row, one double sum per row.
void BM_DotLoop(benchmark::State& state) {
  DenseModel m(static_cast<int16_t>(state.range(0)));
  const int n = m.n;
  std::vector<const float*> rows;
  for (int16_t i = 1; i <= n; ++i) rows.push_back(&m.A[i][1]);
  std::vector<float> xv(n, 1.0f), yv(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const float* a = rows[i];
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += static_cast<double>(a[k]) * static_cast<double>(xv[k]);
      yv[i] = static_cast<float>(s);
    }
    benchmark::DoNotOptimize(yv.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, m.n);
}

// One Seidel sweep: a tolerance no change reaches ends the solve after it.
void BM_SeidelSweep(benchmark::State& state) {
  DenseModel m(static_cast<int16_t>(state.range(0)));
  for (auto _ : state) {
    int sweeps = Seidel(m.A, m.x, m.base, m.dis, m.order, 1.0e30f);
    benchmark::DoNotOptimize(sweeps);
  }
  SetRate(state, m.n);
}

// One PSeidel sweep on the matrix of the call before, whose transposed copy
// it keeps.
void BM_PSeidelSweep(benchmark::State& state) {
  DenseModel m(static_cast<int16_t>(state.range(0)));
  for (auto _ : state) {
    int status = PSeidel(m.A, m.x, m.base, m.order, 1.0e30f);
    benchmark::DoNotOptimize(status);
  }
  SetRate(state, m.n);
}

// Forecast years of a generated model (kivo-data generate, 50 years of which
// the first 10 have data): consumption, investment and the accounts spin to
// convergence, and each year is written to the VAM file. Every iteration
// starts from the same files and the same equation adjustments (those of the
// forecast year, after a first run over the years with data). The rate is in
// model years per second.
void BM_YearLoop(benchmark::State& state) {
  RunFolder& folder = RunFolder::Get(static_cast<int>(state.range(0)), 50);
  const int years = static_cast<int>(state.range(1));
  QuietOutput quiet;
  folder.Load();
  FirstYear = folder.first;
  LastYear = folder.forecast;
  YearLoop();
  folder.Keep();
  FirstYear = static_cast<int16_t>(folder.forecast + 1);
  LastYear = static_cast<int16_t>(FirstYear + years - 1);
  for (auto _ : state) {
    state.PauseTiming();
    folder.Restore(FirstYear, LastYear);
    state.ResumeTiming();
    YearLoop();
  }
  state.counters["years/s"] =
      benchmark::Counter(years, benchmark::Counter::kIsIterationInvariantRate);
}

// As above, with a matrix that differs from the one of the call before, so
// that every call copies the columns afresh.
void BM_PSeidelSweepNewMatrix(benchmark::State& state) {
  DenseModel m(static_cast<int16_t>(state.range(0)));
  float first = m.A[1][1];
  for (auto _ : state) {
    m.A[1][1] = m.A[1][1] == first ? first * 0.5f : first;
    int status = PSeidel(m.A, m.x, m.base, m.order, 1.0e30f);
    benchmark::DoNotOptimize(status);
  }
  SetRate(state, m.n);
}

BENCHMARK(BM_YearLoop)
    ->ArgNames({"sectors", "years"})
    ->ArgsProduct({{8, 100, 400}, {1, 8, 40}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DotLoop)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_SeidelSweep)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_PSeidelSweep)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_PSeidelSweepNewMatrix)->Arg(8)->Arg(100)->Arg(400);

}  // namespace
