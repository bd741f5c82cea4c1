// A generated model folder (kivo-data generate) loaded as kivo loads it, for
// the benchmarks that run the year loop. The model's objects are
// program-wide, so one folder is loaded at a time; Load switches to it (every
// file as generated), and Restore puts its starting state back (the VAM
// file's years, the macro series in memory and the equations' adjustments),
// so that every iteration solves the same years from the same start.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/run_options.h"
#include "base/run_settings.h"
#include "driver/run_config.h"
#include "driver/run_stores.h"
#include "driver/start_up.h"
#include "generate/model_generator.h"
#include "model/model_objects.h"
#include "model/model_run.h"
#include "optim/coefficients.h"
#include "store/tseries.h"
#include "store/vam_file.h"

// Standard output to /dev/null while it lives: the year loop prints its
// progress lines.
class QuietOutput {
 public:
  QuietOutput() {
    std::fflush(stdout);
    saved_ = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  int saved_;
};

class RunFolder {
 public:
  // The folder of a model of `sectors` over `years`, generated once per
  // process (seed 1).
  static RunFolder& Get(int sectors, int years) {
    static std::map<std::pair<int, int>, std::unique_ptr<RunFolder>> folders;
    std::unique_ptr<RunFolder>& f = folders[{sectors, years}];
    if (!f) f.reset(new RunFolder(sectors, years));
    return *f;
  }

  // Puts every file back as generated (a run of the built kivo before may
  // have solved the macro bank), opens the folder's stores and loads the
  // model as the start-up and the model run do, then keeps the VAM file's
  // bytes, the macro series and the equations as the starting state.
  void Load() {
    // The stores' locks of an earlier load (a benchmark function runs more
    // than once): the start-up takes them again.
    ReleaseStoreLocks();
    if (chdir(dir_.c_str()) != 0) std::abort();
    RestoreAllFiles();
    QuietOutput quiet;
    for (Vector* v :
         {&out,  &pce,  &gov,  &inv, &ex,  &im,     &fd, &outN, &pceN, &govN,     &invN, &exN,
          &imN,  &fdN,  &dep,  &lab, &cap, &ind,    &va, &depc, &labc, &capc,     &indc, &vac,
          &pcec, &invc, &govc, &exc, &imc, &prices, &x,  &y,    &fix,  &pceSpread}) {
      v->Release();
    }
    FM.Release();
    AM.Release();
    triang.Release();
    ConfigFileName = "kivo.cfg";
    TheRunOptions.noBackup = true;
    if (StartUp() != 0) std::abort();
    readDimensions();
    deterministicSetUp();
    CloseCoefficientFile();
    LoadModel();
    Keep();
  }

  // Keeps the VAM file's bytes, the macro series' values and the equations'
  // state as the starting state.
  void Keep() {
    std::FILE* f = vamFiles[0].openFile();
    std::fflush(f);
    vam_ = FileBytes();
    series_.clear();
    for (Tseries* t : SeriesTable)
      series_.push_back(t != nullptr ? t->values : std::vector<float>());
    pce_ = pceEquations;
    imports_ = importEquations;
  }

  // Puts back the VAM file's records of years from..to, the macro series and
  // the equations.
  void Restore(int16_t from, int16_t to) {
    std::FILE* f = vamFiles[0].openFile();
    int64_t begin = vamFiles[0].valueOffset(from, 0);
    int64_t end = vamFiles[0].valueOffset(to, 0) + 4 * static_cast<int64_t>(vamFiles[0].nnpy);
    std::fflush(f);
    if (std::fseek(f, static_cast<long>(begin), SEEK_SET) != 0 ||
        std::fwrite(vam_.data() + begin, 1, static_cast<size_t>(end - begin), f) !=
            static_cast<size_t>(end - begin) ||
        std::fflush(f) != 0) {
      std::abort();
    }
    for (int year = from; year <= to; ++year) vamFiles[0].forgetYear(year);
    for (size_t k = 0; k < SeriesTable.size() && k < series_.size(); ++k)
      if (SeriesTable[k] != nullptr) SeriesTable[k]->values = series_[k];
    pceEquations = pce_;
    importEquations = imports_;
  }

  // Puts every file of the folder back as generated and removes the files a
  // run added (its run record), as a user's first run finds the folder; for
  // runs of the built kivo, which also write the macro bank. Not while the
  // folder is loaded in this process: the stores are replaced under it.
  void RestoreAllFiles() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (!files_.count(entry.path().filename().string())) std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : files_) {
      std::ofstream(dir_ + "/" + name, std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }

  const std::string& dir() const { return dir_; }
  int16_t first = 2000, last = 0, forecast = 0;

  ~RunFolder() { std::filesystem::remove_all(dir_); }

 private:
  RunFolder(int sectors, int years) {
    char pattern[] = "/tmp/kivo_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    GeneratorSpec spec;
    spec.sectors = sectors;
    spec.years = years;
    first = spec.firstYear;
    last = static_cast<int16_t>(spec.firstYear + years - 1);
    forecast = GeneratedForecastYear(spec);
    std::string err;
    if (!GenerateModel(dir_, spec, &err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      std::abort();
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files_[entry.path().filename().string()] =
          std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }

  std::vector<char> FileBytes() const {
    std::ifstream in(dir_ + "/hist.vam", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  std::vector<char> vam_;
  std::vector<std::vector<float>> series_;          // per slot of SeriesTable
  std::map<std::string, std::vector<char>> files_;  // the generated folder
  Equation pce_, imports_;
};
