// What the solvers' partial sums change against one sum taken left to right,
// on a generated model of 400 sectors over 40 years (kivo-data generate).
//
//   BM_SumOrderProducts   the inner products of the last year's output and
//                         price systems, at the solution: how many of the
//                         double sums differ in the two orders (and by how
//                         many units in the last place at most), and how many
//                         of the solvers' new 32-bit values then differ
//   BM_SumOrderRun        the whole run in each order from the same files:
//                         how many of the VAM file's 32-bit values differ
//
// Each iteration is one full measurement; the times are of no interest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/dot_sum.h"
#include "model/model_objects.h"
#include "model/model_run.h"
#include "run_folder.h"
#include "store/vam_file.h"

namespace {

constexpr int kYears = 40;

// Units in the last place between two doubles of the same sign.
int64_t Ulps(double a, double b) {
  int64_t ia, ib;
  std::memcpy(&ia, &a, 8);
  std::memcpy(&ib, &b, 8);
  return ia > ib ? ia - ib : ib - ia;
}

struct Tally {
  double sums = 0, sumsDiffer = 0, valuesDiffer = 0;
  int64_t largestUlps = 0;
  void add(double partial, double strict, double diag, float xi) {
    sums += 1;
    if (partial == strict) return;
    sumsDiffer += 1;
    largestUlps = std::max(largestUlps, Ulps(partial, strict));
    auto value = [&](double s) { return static_cast<float>((s - diag * xi) / (1.0 - diag)); };
    if (value(partial) != value(strict)) valuesDiffer += 1;
  }
};

void BM_SumOrderProducts(benchmark::State& state) {
  RunFolder& folder = RunFolder::Get(static_cast<int>(state.range(0)), kYears);
  QuietOutput quiet;
  Tally t;
  for (auto _ : state) {
    folder.Load();
    FirstYear = folder.first;
    LastYear = folder.last;
    YearLoop();
    t = Tally();
    const int n = AM.rows;
    std::vector<float> column(n), work(n);
    for (int i = 1; i <= n; ++i) work[i - 1] = fd[i] - im[i];
    for (int i = 1; i <= n; ++i) {
      const float* row = &AM[i][1];
      const double diag = row[i - 1];
      t.add(DotSum(work[i - 1], row, &out[1], n), LeftToRightDot(work[i - 1], row, &out[1], n),
            diag, out[i]);
      for (int k = 1; k <= n; ++k) column[k - 1] = AM[k][i];
      t.add(DotSum(vac[i], column.data(), &prices[1], n),
            LeftToRightDot(vac[i], column.data(), &prices[1], n), diag, prices[i]);
    }
  }
  state.counters["sums"] = t.sums;
  state.counters["sums_differ"] = t.sumsDiffer;
  state.counters["largest_ulps"] = static_cast<double>(t.largestUlps);
  state.counters["values_differ"] = t.valuesDiffer;
}

std::vector<char> RunInOrder(RunFolder& folder, bool strict) {
  folder.Load();
  FirstYear = folder.first;
  LastYear = folder.last;
  UseLeftToRightSums(strict);
  YearLoop();
  UseLeftToRightSums(false);
  VamFile& vam = vamFiles[0];
  std::fflush(vam.openFile());
  std::FILE* f = std::fopen((folder.dir() + "/hist.vam").c_str(), "rb");
  std::vector<char> bytes;
  if (f == nullptr) return bytes;
  std::fseek(f, vam.startpsn, SEEK_SET);
  char chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  return bytes;
}

void BM_SumOrderRun(benchmark::State& state) {
  RunFolder& folder = RunFolder::Get(static_cast<int>(state.range(0)), kYears);
  QuietOutput quiet;
  double values = 0, differ = 0;
  for (auto _ : state) {
    std::vector<char> strict = RunInOrder(folder, true), partial = RunInOrder(folder, false);
    values = static_cast<double>(strict.size() / 4);
    differ = strict.size() == partial.size() ? 0 : -1;
    for (size_t k = 0; differ >= 0 && k + 4 <= strict.size(); k += 4)
      if (std::memcmp(&strict[k], &partial[k], 4) != 0) differ += 1;
  }
  state.counters["values"] = values;
  state.counters["values_differ"] = differ;
}

BENCHMARK(BM_SumOrderProducts)->Arg(8)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumOrderRun)->Arg(8)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
