// The year transfer of the declared variables (one seek and one read or write
// per record and year). The directory is the model's shape: 33 vectors of 8
// sectors and two 8 x 8 matrices over 30 years. Its yardstick is the I/O
// floor of whole_run_bench (one read and one write of each year's record).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/run_settings.h"
#include "images/vam_writer.h"
#include "store/declared_vars.h"
#include "store/vam_file.h"
#include "store/year_transfer.h"

namespace {

constexpr int kVectors = 33;
constexpr int kSectors = 8;

struct Model {
  Model() {
    char tmpl[] = "/tmp/kivo_bench_XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
    VamLayout layout;
    layout.firstYear = 1990;
    layout.lastYear = 2019;
    for (int i = 0; i < kVectors; ++i) {
      layout.entries.push_back({"v" + std::to_string(i) + "x", kSectors, 1, 0, 'v', -1, "", ""});
    }
    layout.entries.push_back({"FM", kSectors, kSectors, 0, 'm', -1, "", ""});
    layout.entries.push_back({"AM", kSectors, kSectors, 0, 'm', -1, "", ""});
    std::string err;
    if (!WriteVamFile("bench.vam", layout, {}, &err)) std::abort();
    if (vamFiles[0].open("bench", 0) != 0 || InitMat(vamFiles[0]) != 0) std::abort();
    for (int i = 0; i < kVectors; ++i)
      declareVector(vectors[i], layout.entries[i].name.c_str(), 'y', 'y');
    declareMatrix(fm, "FM", 'y', 'y');
    declareMatrix(am, "AM", 'y', 'y');
    FirstYear = 1990;
  }
  Vector vectors[kVectors];
  Matrix fm, am;
};

Model& TheModel() {
  static Model* model = new Model;
  return *model;
}

void BM_YearTransfer(benchmark::State& state) {
  TheModel();
  int16_t year = 1990;
  for (auto _ : state) {
    readYear(year);
    writeYear(year);
    year = static_cast<int16_t>(year == 2019 ? 1990 : year + 1);
  }
}
BENCHMARK(BM_YearTransfer);

}  // namespace
