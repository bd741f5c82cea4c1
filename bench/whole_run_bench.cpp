// Whole runs of generated models (kivo-data generate) of 8, 100 and 400
// sectors over 40 years, each iteration from the same starting files, beside
// their yardsticks:
//
//   BM_WholeRun       the year loop over all 40 years; counters: seconds per
//                     year, the share of the time in the solvers (PSeidel,
//                     Seidel with the import equations) and in the year
//                     transfer (readYear, writeYear), the process's peak
//                     resident memory
//   BM_LuYardstick    each of the 40 years' output and price systems solved
//                     by the dense LU of --verify (one factorisation a year);
//                     counters: the largest relative differences of the last
//                     year's outputs and prices from the run's solution
//   BM_RunTransfer    readYear and writeYear of the 40 years, nothing else
//   BM_IoFloor        the same bytes read and written with one pread and one
//                     pwrite of each year's record: the floor of the transfer
//
// Ratios to quote: WholeRun / LuYardstick, RunTransfer / IoFloor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "model/model_objects.h"
#include "model/model_run.h"
#include "model/verify.h"
#include "run_folder.h"
#include "store/declared_vars.h"
#include "store/vam_file.h"

namespace {

constexpr int kYears = 40;

// The folder of n sectors, loaded, with the run's years.
RunFolder& Loaded(benchmark::State& state) {
  RunFolder& folder = RunFolder::Get(static_cast<int>(state.range(0)), kYears);
  folder.Load();
  FirstYear = folder.first;
  LastYear = folder.last;
  return folder;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_WholeRun(benchmark::State& state) {
  QuietOutput quiet;
  RunFolder& folder = Loaded(state);
  const YearLoopTimes before = TheYearLoopTimes;
  for (auto _ : state) {
    state.PauseTiming();
    folder.Restore(folder.first, folder.last);
    state.ResumeTiming();
    YearLoop();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["s/year"] = benchmark::Counter(
      kYears, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["solvers_s"] = (TheYearLoopTimes.solvers - before.solvers) / n;
  state.counters["transfer_s"] = (TheYearLoopTimes.transfer - before.transfer) / n;
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_LuYardstick(benchmark::State& state) {
  if (!DenseLuAvailable()) {
    state.SkipWithError("built without a dense LU (Eigen)");
    return;
  }
  QuietOutput quiet;
  Loaded(state);
  // The inputs of the last year's systems, as the run leaves them.
  YearLoop();
  DenseSolution s;
  for (auto _ : state) {
    for (int year = 0; year < kYears; ++year) {
      if (!DenseSolve(AM, fd, im, vac, out, &s)) state.SkipWithError("no solution");
      benchmark::DoNotOptimize(s.outputs.data());
    }
  }
  // How far the run's last year lies from the dense solution.
  state.counters["outputs_rel_diff"] = LargestRelativeDifference(s.outputs, out);
  state.counters["prices_rel_diff"] = LargestRelativeDifference(s.prices, prices);
}

void BM_RunTransfer(benchmark::State& state) {
  QuietOutput quiet;
  RunFolder& folder = Loaded(state);
  for (auto _ : state) {
    for (int16_t year = folder.first; year <= folder.last; ++year) {
      readYear(year);
      writeYear(year);
    }
  }
}

void BM_IoFloor(benchmark::State& state) {
  RunFolder& folder = Loaded(state);
  VamFile& vam = vamFiles[0];
  std::fflush(vam.openFile());
  const int fd = open((folder.dir() + "/hist.vam").c_str(), O_RDWR);
  const size_t bytes = 4 * static_cast<size_t>(vam.nnpy);
  std::vector<char> record(bytes);
  for (auto _ : state) {
    for (int16_t year = folder.first; year <= folder.last; ++year) {
      const off_t at = static_cast<off_t>(vam.valueOffset(year, 0));
      if (pread(fd, record.data(), bytes, at) != static_cast<ssize_t>(bytes) ||
          pwrite(fd, record.data(), bytes, at) != static_cast<ssize_t>(bytes)) {
        state.SkipWithError("read or write failed");
      }
    }
  }
  close(fd);
}

BENCHMARK(BM_WholeRun)
    ->ArgName("sectors")
    ->Arg(8)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuYardstick)
    ->ArgName("sectors")
    ->Arg(8)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunTransfer)
    ->ArgName("sectors")
    ->Arg(8)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IoFloor)
    ->ArgName("sectors")
    ->Arg(8)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond);

}  // namespace
