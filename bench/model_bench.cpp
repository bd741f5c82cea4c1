// Speed of the model's solvers and of one model year.
//
// A sweep of Seidel or PSeidel over n sectors is n^2 multiply-adds; each
// benchmark reports its rate as FLOP/s (2 n^2 per sweep). Beside the sweeps,
// y = A x over the same matrix and vector by two plain loops, both with double
// sums: one running sum per row (the single chain of additions a sweep made
// before its sums were split) and 16 partial sums per row in vector registers
// where the processor has AVX2 (the machine's limit). Pairs to quote:
// SeidelSweep / SingleSumDotLoop (at least 2.5) and SeidelSweep /
// MultiSumDotLoop (at least 0.5), by rate.
#include <benchmark/benchmark.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// y = A x over the model's matrix and its x, row by row, by `dot`.
template <typename Dot>
void DotLoop(benchmark::State& state, Dot dot) {
  DenseModel m(static_cast<int16_t>(state.range(0)));
  const int n = m.n;
  std::vector<const float*> rows;
  for (int16_t i = 1; i <= n; ++i) rows.push_back(&m.A[i][1]);
  const float* xv = &m.x[1];
  std::vector<float> yv(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) yv[i] = static_cast<float>(dot(rows[i], xv, n));
    benchmark::DoNotOptimize(yv.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, m.n);
}

double SingleSum(const float* a, const float* x, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += static_cast<double>(a[k]) * static_cast<double>(x[k]);
  return s;
}

double MultiSumPlain(const float* a, const float* x, int n) {
  double s[16] = {};
  int k = 0;
  for (; k + 16 <= n; k += 16)
    for (int j = 0; j < 16; ++j) s[j] += static_cast<double>(a[k + j]) * x[k + j];
  for (int j = 0; k < n; ++k, ++j) s[j] += static_cast<double>(a[k]) * x[k];
  double t = 0;
  for (double v : s) t += v;
  return t;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) double MultiSumAvx2(const float* a, const float* x, int n) {
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    s0 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k)), _mm256_cvtps_pd(_mm_loadu_ps(x + k)),
                         s0);
    s1 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 4)),
                         _mm256_cvtps_pd(_mm_loadu_ps(x + k + 4)), s1);
    s2 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 8)),
                         _mm256_cvtps_pd(_mm_loadu_ps(x + k + 8)), s2);
    s3 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + k + 12)),
                         _mm256_cvtps_pd(_mm_loadu_ps(x + k + 12)), s3);
  }
  double s[16];
  _mm256_storeu_pd(s, _mm256_add_pd(s0, s1));
  _mm256_storeu_pd(s + 4, _mm256_add_pd(s2, s3));
  for (; k < n; ++k) s[0] += static_cast<double>(a[k]) * x[k];
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}
#endif

void BM_SingleSumDotLoop(benchmark::State& state) {
  DotLoop(state, SingleSum);
}

void BM_MultiSumDotLoop(benchmark::State& state) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    DotLoop(state, MultiSumAvx2);
    return;
  }
#endif
  DotLoop(state, MultiSumPlain);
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
BENCHMARK(BM_SingleSumDotLoop)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_MultiSumDotLoop)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_SeidelSweep)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_PSeidelSweep)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_PSeidelSweepNewMatrix)->Arg(8)->Arg(100)->Arg(400);

}  // namespace
