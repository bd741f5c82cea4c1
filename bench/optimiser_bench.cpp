// Objective evaluations per second: one evaluation is one trial run of the
// model over every year of the run (the year loop without writing, with the
// objective summed over its years), as the optimiser makes it. Each pair runs
// the same trials on the same model, once with the year cache (the run's years
// and the macro series read once, then taken from memory) and once reading
// every year from the VAM file and every series from the bank.
//
// Models: the sample of examples/ (8 sectors, 2010-2035) made by kivo-data,
// and a generated one of 100 sectors over 26 years (kivo-data generate).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/run_options.h"
#include "base/run_settings.h"
#include "driver/start_up.h"
#include "generate/model_generator.h"
#include "model/model_run.h"
#include "optim/coefficients.h"
#include "optim/objective_target.h"
#include "store/declared_vars.h"
#include "store/year_cache.h"

namespace {

// Standard output to /dev/null while it lives: trial runs print their spins.
struct Quiet {
  Quiet() {
    std::fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  int saved;
};

std::string NewFolder() {
  char pattern[] = "/tmp/kivo_optbench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  return pattern;
}

// The sample's run folder, made as scripts/run_sample.sh makes it.
std::string SampleFolder() {
  std::string dir = NewFolder();
#ifdef KIVO_DATA_BIN
  const std::string src = std::string(KIVO_SOURCE_DIR) + "/examples/";
  const std::string data = KIVO_DATA_BIN;
  std::string script = "cd '" + dir + "' && for f in kivo.cfg sectors.ttl lastdata triang.iv " +
                       "PCESpread.dat pce.eqn import.eqn heart.dim heart.dat; do cp '" + src +
                       "'$f . || exit 1; done && '" + data + "' vam create hist.vam '" + src +
                       "layout.txt' '" + src + "coefficients.csv' '" + src + "history.csv' && '" +
                       data + "' bank create hist --base-year 2010 --periods 26 '" + src +
                       "macro.csv' && '" + data + "' fixbank create fixes hist.vam && '" + data +
                       "' groups compile '" + src + "groups.txt' --sectors 8 >/dev/null";
  if (std::system(script.c_str()) != 0) std::abort();
#endif
  return dir;
}

std::string GeneratedFolder(int sectors) {
  std::string dir = NewFolder();
  GeneratorSpec spec;
  spec.sectors = sectors;
  spec.years = 26;
  std::string err;
  if (!GenerateModel(dir, spec, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    std::abort();
  }
  return dir;
}

// Starts the run in `dir` as kivo does, up to the optimisation, with the
// objective invtot. One model at a time: the next call starts another run.
void LoadRun(const std::string& dir) {
  static std::string loaded;
  if (loaded == dir) return;
  loaded = dir;
  Quiet quiet;
  if (chdir(dir.c_str()) != 0) std::abort();
  CloseCoefficientFile();
  TheRunOptions.noBackup = true;
  if (StartUp() != 0) std::abort();
  Optimize = 'n';  // the configuration names no parameter file
  equationCount = readDimensions();
  deterministicSetUp();
  LoadModel();
  Optimize = 'y';
  std::string err;
  if (!TrialObjective.Resolve("invtot", &err)) std::abort();
}

const std::string& Sample() {
  static const std::string dir = SampleFolder();
  return dir;
}

const std::string& Generated100() {
  static const std::string dir = GeneratedFolder(100);
  return dir;
}

void Evaluations(benchmark::State& state, const std::string& dir) {
  LoadRun(dir);
  const bool cache = state.range(0) != 0;
  UseYearCache(cache);
  {
    Quiet quiet;
    for (auto _ : state) TrialYearLoop();
  }
  UseYearCache(false);
  state.counters["evaluations/s"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SampleEvaluations(benchmark::State& state) {
  Evaluations(state, Sample());
}

void BM_Generated100Evaluations(benchmark::State& state) {
  Evaluations(state, Generated100());
}

BENCHMARK(BM_SampleEvaluations)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generated100Evaluations)
    ->ArgName("cache")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
