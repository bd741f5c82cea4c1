// Speed of the model's solvers and of one model year.
//
// A sweep of Seidel or PSeidel over n sectors is n^2 multiply-adds; each
// benchmark reports its rate as FLOP/s (2 n^2 per sweep) beside a plain
// dot-product loop over the same matrix, so the ratio of the two is the
// solvers' overhead. Sums are accumulated in double in every loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "arrays/ivector.h"
#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/run_settings.h"
#include "model/model_objects.h"
#include "model/model_run.h"
#include "model/seidel.h"
#include "store/declared_vars.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"
#include "vam_writer.h"
#include "vesk_writer.h"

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

// A model folder of n sectors with data for every year of the run, opened and
// loaded as the start-up and the model run do.
class YearLoopModel {
 public:
  static constexpr int kFirst = 1998, kLast = 2034, kForecast = 2000;

  explicit YearLoopModel(int16_t n) {
    char pattern[] = "/tmp/kivo_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    WriteFiles(n);
    if (chdir(dir_.c_str()) != 0) return;
    for (Vector* v :
         {&out,  &pce,  &gov,  &inv, &ex,  &im,     &fd, &outN, &pceN, &govN,     &invN, &exN,
          &imN,  &fdN,  &dep,  &lab, &cap, &ind,    &va, &depc, &labc, &capc,     &indc, &vac,
          &pcec, &invc, &govc, &exc, &imc, &prices, &x,  &y,    &fix,  &pceSpread}) {
      v->Release();
    }
    FM.Release();
    AM.Release();
    triang.Release();
    vamFiles[0].open("model.vam", 0);
    InitMat(vamFiles[0]);
    MacroBank.open("macro");
    SeriesTable.assign(MacroBank.count, nullptr);
    UseData = 'y';
    ForecastYear = kForecast;
    Optimize = 'n';
    Quiet quiet;
    LoadModel();
  }
  ~YearLoopModel() {
    if (dir_.empty()) return;
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) std::perror("rm");
  }

  // Standard output to /dev/null while it lives: the year loop prints its
  // progress lines.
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

 private:
  void WriteFiles(int16_t n) {
    VamLayout layout;
    layout.firstYear = kFirst;
    layout.lastYear = kLast;
    for (const char* name :
         {"out",  "pce", "gov",  "inv",  "ex",   "im",  "fd",  "outN",   "pceN", "govN", "invN",
          "exN",  "imN", "fdN",  "dep",  "lab",  "cap", "ind", "va",     "depc", "labc", "capc",
          "indc", "vac", "pcec", "invc", "govc", "exc", "imc", "prices", "x",    "y",    "fix"}) {
      VamEntrySpec e;
      e.name = name;
      e.rows = n;
      layout.entries.push_back(e);
    }
    for (const char* name : {"FM", "AM"}) {
      VamEntrySpec e;
      e.name = name;
      e.rows = n;
      e.cols = n;
      e.type = 'm';
      layout.entries.push_back(e);
    }
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> coefficient(0.0f, 0.9f / n);
    std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy(), 0.0f);
    // Positions once, not per value: the file of 400 sectors holds millions.
    const std::vector<int32_t> positions = layout.positions();
    const size_t nnpy = static_cast<size_t>(layout.nnpy());
    auto set = [&](int entry, int y, int k, float v) {
      records[y * nnpy + positions[entry] + k - 1] = v;
    };
    auto entry = [&](const char* name) { return layout.find(name); };
    const int am = entry("AM"), outE = entry("out"), pceE = entry("pce"), imE = entry("im"),
              depc = entry("depc"), labc = entry("labc"), capc = entry("capc"),
              indc = entry("indc"), pricesE = entry("prices");
    const int shares[] = {entry("invc"), entry("govc"), entry("exc")};
    for (int y = 0; y < layout.years(); ++y) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) set(am, y, (i - 1) * n + j, coefficient(gen));
        set(outE, y, i, 1000);
        set(pceE, y, i, 100);
        set(imE, y, i, 10);
        set(depc, y, i, 0.05f);
        set(labc, y, i, 0.2f);
        set(capc, y, i, 0.1f);
        set(indc, y, i, 0.03f);
        set(pricesE, y, i, 1);
        for (int share : shares) set(share, y, i, 1.0f / n);
      }
    }
    std::string err;
    WriteVamFile(dir_ + "/model.vam", layout, records, &err);

    VeskBankImage bank;
    bank.baseYear = kFirst - 3;
    bank.periods = kLast - bank.baseYear + 1;
    const std::pair<const char*, float> inputs[] = {{"pdisinc", 100.0f * n},
                                                    {"pcetot", 100.0f * n},
                                                    {"invtot", 25.0f * n},
                                                    {"invcum", 120.0f * n},
                                                    {"ub20", 5},
                                                    {"gdp", 150.0f * n},
                                                    {"pintdivrat", 0.3f},
                                                    {"pgovtran", 10.0f * n},
                                                    {"ptaxrat", 0.2f},
                                                    {"psavrat", 0.1f},
                                                    {"govtot", 30.0f * n},
                                                    {"extot", 20.0f * n}};
    for (const char* name :
         {"pdisinc",    "dpdis",  "ub20",    "invtot", "invcum",   "capstk", "gdp",     "delGDP",
          "pintdivrat", "capinc", "pintdiv", "labinc", "pgovtran", "pi",     "ptaxrat", "ptax",
          "psavrat",    "psav",   "pcetot",  "indtax", "ginc",     "govtot", "gsav",    "deprec",
          "bsav",       "imtot",  "extot",   "RoWsav", "timet"}) {
      VeskSeriesImage series;
      series.name = name;
      float value = 0;
      for (const auto& [input, v] : inputs) {
        if (std::string(input) == name) value = v;
      }
      series.values.assign(bank.periods, value);
      bank.series.push_back(series);
    }
    WriteVeskBank(dir_ + "/macro", bank, &err);

    std::string order, spread, pceEqn = std::to_string(n) + " 3 0\n",
                               importEqn = std::to_string(n) + " 2 0\n";
    for (int i = 1; i <= n; ++i) {
      order += std::to_string(i) + " ";
      spread += std::to_string(1.0 / n) + " ";
      pceEqn +=
          "c " + std::to_string(i) + " L 3\n1 2 3\n0.5 1 " + std::to_string(1.0 / n) + " 0.01\n";
      importEqn += "m " + std::to_string(i) + " L 2\n1 2\n0.5 1 0.01\n";
    }
    Write("triang.iv", "order\n" + order + "\n");
    Write("PCESpread.dat", "spread\n" + spread + "\n");
    Write("pce.eqn", pceEqn);
    Write("import.eqn", importEqn);
    Write("lastdata", "out 1998\n");
  }
  void Write(const char* name, const std::string& text) {
    std::ofstream(dir_ + "/" + name) << text;
  }
  std::string dir_;
};

// Years after the forecast year: consumption, investment and accounts spin
// to convergence, and each year is written to the VAM file. The rate is in
// model years per second.
void BM_YearLoop(benchmark::State& state) {
  YearLoopModel model(static_cast<int16_t>(state.range(0)));
  const int years = static_cast<int>(state.range(1));
  FirstYear = YearLoopModel::kForecast + 1;
  LastYear = static_cast<int16_t>(FirstYear + years - 1);
  {
    YearLoopModel::Quiet quiet;
    for (auto _ : state) YearLoop();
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
    ->ArgsProduct({{8, 100, 400}, {1, 8, 32}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DotLoop)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_SeidelSweep)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_PSeidelSweep)->Arg(8)->Arg(100)->Arg(400);
BENCHMARK(BM_PSeidelSweepNewMatrix)->Arg(8)->Arg(100)->Arg(400);

}  // namespace
