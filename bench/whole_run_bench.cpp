// Whole runs of generated models (kivo-data generate) of 8, 100 and 400
// sectors over 40 years, each iteration from the same starting files, beside
// their yardsticks:
//
//   BM_WholeRun       the year loop over all 40 years; counters: seconds per
//                     year, the seconds of a run in the solvers (PSeidel,
//                     Seidel with the import equations) and in the year
//                     transfer (readYear, writeYear)
//   BM_LuYardstick    each of the 40 years' output and price systems solved
//                     by the dense LU of --verify (one factorisation a year);
//                     counters: the largest relative differences of the last
//                     year's outputs and prices from the run's solution
//   BM_RunTransfer    readYear and writeYear of the 40 years, nothing else
//   BM_IoFloor        the same bytes read and written with one pread and one
//                     pwrite of each year's record: the floor of the transfer
//   BM_ColdTransfer   each year's readYear and writeYear, then the I/O floor
//                     of the same year, each after a sweep over 64 MB that
//                     leaves the caches cold (colder than a year's solution
//                     leaves them for the run's transfer); counters: the
//                     seconds of the transfer and of the floor, without the
//                     sweeps (the benchmark's own time includes them)
//   BM_ProgramRun     the built kivo over the same folder, as a user runs it
//                     first (with --no-backup): every file as generated, the
//                     macro bank too, and no run record; under GNU time;
//                     counter: kivo's peak resident memory
//   BM_RecordHashes   the hashing of the VAM file a run's record costs: its
//                     bytes hashed as its working copy is made (from the
//                     copy's buffer) and the file read and hashed after the
//                     run; the other files are small. xxh128:1 is the hash
//                     runs record, xxh128:0 the SHA-256 of earlier records
//
// Ratios to quote: WholeRun / LuYardstick, RunTransfer / IoFloor,
// RecordHashes / ProgramRun, and the two counters of ColdTransfer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/file_hash.h"
#include "driver/run_stores.h"
#include "model/model_objects.h"
#include "model/model_run.h"
#include "model/verify.h"
#include "run_folder.h"
#include "store/declared_vars.h"
#include "store/vam_file.h"
#include "store/year_transfer.h"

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

void BM_WholeRun(benchmark::State& state) {
  QuietOutput quiet;
  RunFolder& folder = Loaded(state);
  TheYearLoopTimes.on = true;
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

// Touches every cache line of 64 MB, twice the last-level cache.
void CoolCaches(std::vector<char>* other) {
  for (size_t i = 0; i < other->size(); i += 64) ++(*other)[i];
  benchmark::DoNotOptimize(other->data());
  benchmark::ClobberMemory();
}

void BM_ColdTransfer(benchmark::State& state) {
  QuietOutput quiet;
  RunFolder& folder = Loaded(state);
  VamFile& vam = vamFiles[0];
  std::fflush(vam.openFile());
  const int fd = open((folder.dir() + "/hist.vam").c_str(), O_RDWR);
  const size_t bytes = 4 * static_cast<size_t>(vam.nnpy);
  std::vector<char> record(bytes), other(64 << 20);
  using Clock = std::chrono::steady_clock;
  double transfer = 0, floor = 0;
  for (auto _ : state) {
    for (int16_t year = folder.first; year <= folder.last; ++year) {
      CoolCaches(&other);
      const Clock::time_point t0 = Clock::now();
      readYear(year);
      writeYear(year);
      transfer += std::chrono::duration<double>(Clock::now() - t0).count();
      CoolCaches(&other);
      const Clock::time_point t1 = Clock::now();
      const off_t at = static_cast<off_t>(vam.valueOffset(year, 0));
      if (pread(fd, record.data(), bytes, at) != static_cast<ssize_t>(bytes) ||
          pwrite(fd, record.data(), bytes, at) != static_cast<ssize_t>(bytes)) {
        state.SkipWithError("read or write failed");
      }
      floor += std::chrono::duration<double>(Clock::now() - t1).count();
    }
  }
  close(fd);
  const double n = static_cast<double>(state.iterations());
  state.counters["transfer_s"] = transfer / n;
  state.counters["floor_s"] = floor / n;
}

// The peak of a child started from this process would include this
// process's own peak (Linux hands the memory high-water mark on across fork
// and exec), so GNU time, a small process, starts kivo and reports its peak.
void BM_ProgramRun(benchmark::State& state) {
  RunFolder& folder = RunFolder::Get(static_cast<int>(state.range(0)), kYears);
  // A folder loaded here before holds its stores' locks, which would make
  // kivo refuse the folder as in use.
  ReleaseStoreLocks();
  if (chdir(folder.dir().c_str()) != 0) {
    state.SkipWithError("cannot enter the folder");
    return;
  }
  char time[] = "/usr/bin/time";
  if (access(time, X_OK) != 0) {
    state.SkipWithError("needs /usr/bin/time (GNU time) for the peak memory");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char quiet[] = "-q", format[] = "-f", kilobytes[] = "%M", output[] = "-o",
       peakFile[] = "peak.txt", program[] = KIVO_BIN, config[] = "kivo.cfg",
       noBackup[] = "--no-backup";
  char* argv[] = {time,     quiet,   format, kilobytes, output,
                  peakFile, program, config, noBackup,  nullptr};
  long peakKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.RestoreAllFiles();
    state.ResumeTiming();
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, time, &actions, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("kivo did not run to the end");
      break;
    }
    state.PauseTiming();
    long kb = 0;
    if (std::FILE* f = std::fopen(peakFile, "r")) {
      if (std::fscanf(f, "%ld", &kb) != 1) kb = 0;
      std::fclose(f);
    }
    peakKb = std::max(peakKb, kb);
    state.ResumeTiming();
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

void BM_RecordHashes(benchmark::State& state) {
  Loaded(state);
  std::ifstream in("hist.vam", std::ios::binary);
  const std::vector<char> vam((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  constexpr size_t kChunk = 1 << 20;  // the copy's buffer
  const FileHashKind kind = state.range(1) != 0 ? FileHashKind::kXxh128 : FileHashKind::kSha256;
  for (auto _ : state) {
    FileHasher copySide(kind);
    for (size_t at = 0; at < vam.size(); at += kChunk)
      copySide.Update(vam.data() + at, std::min(kChunk, vam.size() - at));
    benchmark::DoNotOptimize(copySide.HexDigest());
    std::string hex;
    uint64_t size = 0;
    if (!HashFile("hist.vam", kind, &hex, &size)) state.SkipWithError("cannot hash");
    benchmark::DoNotOptimize(hex);
  }
}

// One size list for every benchmark of this file.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("sectors")->Arg(8)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_WholeRun)->Apply(Sizes);
BENCHMARK(BM_LuYardstick)->Apply(Sizes);
BENCHMARK(BM_RunTransfer)->Apply(Sizes);
BENCHMARK(BM_IoFloor)->Apply(Sizes);
BENCHMARK(BM_ColdTransfer)->Apply(Sizes);
BENCHMARK(BM_ProgramRun)->Apply(Sizes);
BENCHMARK(BM_RecordHashes)
    ->ArgNames({"sectors", "xxh128"})
    ->ArgsProduct({{8, 100, 400}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
