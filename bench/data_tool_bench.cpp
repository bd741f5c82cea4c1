// The data tool's CSV path on a VAM file of 100 sectors over 30 years (40
// vectors and two 100 x 100 matrices, 720000 values): writing the values as
// CSV, parsing the CSV, and checking and applying it to an image.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/csv.h"
#include "images/vam_image.h"

namespace {

// Builds the layout first and the values from it, so the three benchmarks work on identical data:
// 40 x 100 + 2 x 100 x 100 = 24000 values a year, over 30 years.
VamImage MakeImage() {
  VamImage image;
  image.layout.firstYear = 2000;
  image.layout.lastYear = 2029;
  for (int k = 0; k < 40; ++k) {
    VamEntrySpec v;
    // The suffix keeps names unique past the alphabet: k = 25 gives "vz", k = 26 gives "vax" and k
    // = 39 gives "vnx".
    v.name = "v" + std::string(1, static_cast<char>('a' + k % 26)) + (k >= 26 ? "x" : "");
    v.rows = 100;
    image.layout.entries.push_back(v);
  }
  for (const char* name : {"FM", "AM"}) {
    VamEntrySpec m;
    m.name = name;
    m.rows = 100;
    m.cols = 100;
    m.type = 'm';
    image.layout.entries.push_back(m);
  }
  // The size comes from the layout, so every entry and both years must be set before this line.
  image.records.resize(static_cast<size_t>(image.layout.years() * image.layout.nnpy()));
  // Values repeat every 9973 places and run from 0.5 to about 137.1, so none is zero or negative.
  for (size_t k = 0; k < image.records.size(); ++k)
    image.records[k] = static_cast<float>(k % 9973) * 0.0137f + 0.5f;
  return image;
}

void BM_ExportCsv(benchmark::State& state) {
  VamImage image = MakeImage();
  for (auto _ : state) benchmark::DoNotOptimize(VamCsv(image, {}, 2000, 2029));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(image.records.size()));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

void BM_ParseCsv(benchmark::State& state) {
  VamImage image = MakeImage();
  // Made before the timed loop, so that the rate covers parsing alone.
  std::string text = VamCsv(image, {}, 2000, 2029);
  std::vector<CsvRecord> records;
  std::string err;
  for (auto _ : state) {
    bool ok = ParseCsv(text, "b.csv", &records, &err);
    benchmark::DoNotOptimize(ok);
  }
  // Items are the image's values, not CSV records, which keeps the rate comparable with the other
  // two benchmarks.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(image.records.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseCsv)->Unit(benchmark::kMillisecond);

void BM_ApplyCsv(benchmark::State& state) {
  VamImage image = MakeImage();
  std::vector<CsvRecord> records;
  std::string err;
  ParseCsv(VamCsv(image, {}, 2000, 2029), "b.csv", &records, &err);
  // Every iteration applies the same records to the same image, which is not rebuilt in between.
  for (auto _ : state) {
    bool ok = ApplyVamCsv(records, "b.csv", &image, &err);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(image.records.size()));
}
BENCHMARK(BM_ApplyCsv)->Unit(benchmark::kMillisecond);

}  // namespace
