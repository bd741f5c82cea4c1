// Writing the 29 macro series back at the end of a run: each store rewrites
// the whole index, against writing the records and the index once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "images/vesk_writer.h"
#include "store/vesk_bank.h"

namespace {

// Times three passes over a bank of 29 series in a temporary folder: stores that each write the
// index, stores followed by one index write, and reads. Each benchmark builds its own Fixture
// before its loop, so creating and opening the bank stays out of the measured time. Every
// iteration stores the same values under the same names.
constexpr int kSeries = 29;

struct Fixture {
  Fixture() {
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/vesk_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    dir = pattern;
    VeskBankImage image;
    image.baseYear = 2010;
    image.periods = 26;
    image.title = "bench";
    for (int k = 0; k < kSeries; ++k) {
      image.series.push_back({"series" + std::to_string(k), 1, std::vector<float>(26, 1.0f)});
    }
    std::string err;
    if (!WriteVeskBank(dir + "/macro", image, &err)) abort();
    if (bank.open(dir + "/macro") != 0) abort();
    bank.frequency = 1;
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
  std::string dir;
  ScopedConsole console;
  VeskBank bank;
  std::vector<float> values = std::vector<float>(26, 2.0f);
};

void BM_StoreEachWithIndex(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    for (int k = 0; k < kSeries; ++k)
      f.bank.writeSeries("series" + std::to_string(k), f.values, 'y', 26);
  }
}
BENCHMARK(BM_StoreEachWithIndex);

void BM_StoreAllThenIndexOnce(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    for (int k = 0; k < kSeries; ++k)
      f.bank.writeSeries("series" + std::to_string(k), f.values, 'n', 26);
    // Inside the timed loop, so that an iteration pays for 29 stores and one index write, against
    // 29 of each above.
    f.bank.writeIndex();
  }
}
BENCHMARK(BM_StoreAllThenIndexOnce);

void BM_ReadAll(benchmark::State& state) {
  Fixture f;
  std::vector<float> v;
  for (auto _ : state) {
    for (int k = 0; k < kSeries; ++k) f.bank.readSeries("series" + std::to_string(k), v, -1);
  }
}
BENCHMARK(BM_ReadAll);

}  // namespace
