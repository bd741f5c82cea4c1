// Vector and Matrix arithmetic beside the same work as plain loops. The
// arithmetic pairs build a fresh, unfilled result per iteration, as an
// expression does; the flow-matrix pair writes into a target that exists, as
// the model does into its declared flow matrix. Both sides of a pair get their
// arrays from the same allocator the same way.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

#include "arrays/matrix.h"
#include "arrays/vector.h"

namespace {

// Every array here comes from the heap, and a block freed is the block the
// next iteration gets: glibc otherwise hands the first large blocks out by
// mmap (each iteration paying for fresh pages) and moves its threshold at the
// first free, so that where the arrays land, and with it the ratio of a pair,
// changes with the order of the benchmarks and with the build.
[[maybe_unused]] const int kArraysFromHeap =
    mallopt(M_MMAP_THRESHOLD, 256 << 20) + mallopt(M_TRIM_THRESHOLD, 512 << 20);

constexpr int16_t kVectorSize = 16000;
constexpr int16_t kMatrixSize = 500;

Vector Filled(int16_t n, float seed) {
  Vector v(n, 1);
  for (int16_t k = 0; k < n; ++k) v.elements[k] = seed + 0.001f * k;
  return v;
}

// A plain result: allocated and not filled, like an expression's temporary.
std::unique_ptr<float[]> PlainResult(size_t n) {
  return std::unique_ptr<float[]>(new float[n]);
}

std::vector<float> PlainFilled(int n, float seed) {
  std::vector<float> v(n);
  for (int k = 0; k < n; ++k) v[k] = seed + 0.001f * k;
  return v;
}

void BM_VectorAddChain(benchmark::State& state) {
  Vector a = Filled(kVectorSize, 1), b = Filled(kVectorSize, 2), c = Filled(kVectorSize, 3);
  for (auto _ : state) {
    Vector r = a + b + c;
    benchmark::DoNotOptimize(r.elements.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VectorAddChain);

void BM_PlainAddChain(benchmark::State& state) {
  std::vector<float> a = PlainFilled(kVectorSize, 1), b = PlainFilled(kVectorSize, 2),
                     c = PlainFilled(kVectorSize, 3);
  for (auto _ : state) {
    std::unique_ptr<float[]> r = PlainResult(a.size());
    for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] + b[k] + c[k];
    benchmark::DoNotOptimize(r.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainAddChain);

void BM_VectorScale(benchmark::State& state) {
  Vector a = Filled(kVectorSize, 1);
  for (auto _ : state) {
    Vector r = 1.5f * a;
    benchmark::DoNotOptimize(r.elements.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VectorScale);

void BM_PlainScale(benchmark::State& state) {
  std::vector<float> a = PlainFilled(kVectorSize, 1);
  for (auto _ : state) {
    std::unique_ptr<float[]> r = PlainResult(a.size());
    for (size_t k = 0; k < a.size(); ++k) r[k] = 1.5f * a[k];
    benchmark::DoNotOptimize(r.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainScale);

Matrix FilledMatrix() {
  Matrix m(kMatrixSize, kMatrixSize);
  for (int16_t i = 0; i < kMatrixSize; ++i)
    for (int16_t j = 0; j < kMatrixSize; ++j) m.rowTable[i][j] = 0.5f + 0.001f * (i + j);
  return m;
}

void BM_MatrixColumnScale(benchmark::State& state) {
  Matrix m = FilledMatrix();
  Vector v = Filled(kMatrixSize, 1);
  for (auto _ : state) {
    Matrix r = m * v;
    benchmark::DoNotOptimize(r.block.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixColumnScale);

void BM_PlainColumnScale(benchmark::State& state) {
  const int n = kMatrixSize;
  std::vector<float> m = PlainFilled(n * n, 0.5f);
  std::vector<float> v = PlainFilled(n, 1);
  for (auto _ : state) {
    std::unique_ptr<float[]> r = PlainResult(m.size());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) r[i * n + j] = m[i * n + j] * v[j];
    benchmark::DoNotOptimize(r.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainColumnScale);

void BM_MatrixRowScale(benchmark::State& state) {
  Matrix m = FilledMatrix();
  Vector v = Filled(kMatrixSize, 1);
  for (auto _ : state) {
    Matrix r = v * m;
    benchmark::DoNotOptimize(r.block.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixRowScale);

void BM_PlainRowScale(benchmark::State& state) {
  const int n = kMatrixSize;
  std::vector<float> m = PlainFilled(n * n, 0.5f);
  std::vector<float> v = PlainFilled(n, 1);
  for (auto _ : state) {
    std::unique_ptr<float[]> r = PlainResult(m.size());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) r[i * n + j] = m[i * n + j] * v[i];
    benchmark::DoNotOptimize(r.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainRowScale);

// The model's flow-matrix step, FM = prices * (AM * out), into a declared
// Matrix (whose rows the directory holds): in one pass, as the year loop does.
// It works in blocks of eight that -O2 vectorises; the plain loop stays scalar.
void BM_MatrixFlowsIntoTarget(benchmark::State& state) {
  Matrix m = FilledMatrix();
  Matrix target(kMatrixSize, kMatrixSize);
  target.declared = 'y';
  Vector out = Filled(kMatrixSize, 1), prices = Filled(kMatrixSize, 2);
  for (auto _ : state) {
    AssignScaled(target, prices, m, out);
    benchmark::DoNotOptimize(target.block.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixFlowsIntoTarget);

// The same step as an expression: a temporary for each scaling's result and
// a copy into the target's rows.
void BM_MatrixFlowsExpression(benchmark::State& state) {
  Matrix m = FilledMatrix();
  Matrix target(kMatrixSize, kMatrixSize);
  target.declared = 'y';
  Vector out = Filled(kMatrixSize, 1), prices = Filled(kMatrixSize, 2);
  for (auto _ : state) {
    target = prices * (m * out);
    benchmark::DoNotOptimize(target.block.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixFlowsExpression);

void BM_PlainFlowsIntoTarget(benchmark::State& state) {
  const int n = kMatrixSize;
  std::vector<float> m = PlainFilled(n * n, 0.5f);
  std::vector<float> target(m.size());
  std::vector<float> out = PlainFilled(n, 1), prices = PlainFilled(n, 2);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) target[i * n + j] = prices[i] * (m[i * n + j] * out[j]);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainFlowsIntoTarget);

// The plain loop as one tunes it by hand: unaliased pointers and the row's
// price taken out of the inner loop, so that -O2 vectorises it as it does the
// blocks of eight. The fair yardstick of BM_MatrixFlowsIntoTarget.
void FlowsRow(float* __restrict target, const float* __restrict m, const float* __restrict out,
              float price, int n) {
  for (int j = 0; j < n; ++j) target[j] = price * (m[j] * out[j]);
}

void BM_PlainFlowsVectorised(benchmark::State& state) {
  const int n = kMatrixSize;
  std::vector<float> m = PlainFilled(n * n, 0.5f);
  std::vector<float> target(m.size());
  std::vector<float> out = PlainFilled(n, 1), prices = PlainFilled(n, 2);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) FlowsRow(&target[i * n], &m[i * n], out.data(), prices[i], n);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainFlowsVectorised);

}  // namespace
