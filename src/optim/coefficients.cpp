/*
 * Loads the regression coefficients into CoefTable and writes fitted ones out again.
 * readDimensions has to run first, because the block reader takes types and counts from CoefTable
 * and Store indexes arrays sized there. After that, both set-ups and the writer go through
 * ReadHeartDat, which reads the whole file again from one shared handle and passes each block to a
 * callback.
 */
#include "optim/coefficients.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/exit_program.h"
#include "base/run_settings.h"
#include "optim/random_draws.h"

CoefficientTable CoefTable;
ParameterList ParamList;

namespace {

constexpr size_t kMaxOutputStem = 30;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// "heart.dat" stays open from its first reading to the end of the run.
File heartDat;

[[noreturn]] void Fail(int status, const std::string& message) {
  std::fflush(stdout);
  std::fputs(message.c_str(), stderr);
  ExitProgram(status);
}

// Reads every block of "heart.dat" from the start, in order, handing each to `use`.
template <typename Use>
void ReadHeartDat(Use use) {
  if (heartDat == nullptr) {
    heartDat.reset(std::fopen("heart.dat", "r"));
    if (heartDat == nullptr) Fail(3, "Cannot open heart.dat\n");
  }
  HeartReader reader(heartDat.get());
  reader.Restart();
  std::string err;
  for (int16_t i = 0; i < CoefTable.equationCount; ++i) {
    // A new block for each equation releases the previous draw matrix, so the matrices are never
    // all in memory at once. A callback must use the matrix before it returns.
    HeartBlock block;
    if (!reader.ReadBlock(CoefTable, i, &block, &err)) Fail(4, err);
    use(i, block);
  }
}

void Store(int16_t i, HeartBlock& block) {
  CoefTable.equationNames[i] = block.name;
  CoefTable.coefficients[i] = block.coefficients;
  if (CoefTable.equationTypes[i] == 's') {
    CoefTable.rho[i] = block.rho;
    CoefTable.SEE[i] = block.SEE;
  }
}

}  // namespace

int16_t readDimensions() {
  File dim(std::fopen("heart.dim", "r"));
  if (dim == nullptr) Fail(3, "Cannot open heart.dim\n");
  std::string err;
  if (!ReadDimensionsFrom(dim.get(), &CoefTable, &err)) Fail(4, err);
  AllocateCoefficients(&CoefTable);
  return CoefTable.equationCount;
}

void stochasticSetUp() {
  ReadHeartDat([](int16_t i, HeartBlock& block) {
    Store(i, block);
    // The draw is added in place to the coefficients that Store has just copied, so it has to come
    // second.
    if (CoefTable.equationTypes[i] == 's' && DrawCoefficients) {
      drawCoefficients(CoefTable.coefficients[i].data(), CoefTable.coefficientCounts[i],
                       block.matrix.m);
    }
  });
}

int deterministicSetUp() {
  ReadHeartDat([](int16_t i, HeartBlock& block) { Store(i, block); });
  // Emptied even when nothing is optimised, so no parameters of an earlier set-up remain.
  ParamList = ParameterList();
  if (Optimize != 'y') return 0;
  File spec(std::fopen(OptimizeSpecName.c_str(), "r"));
  if (spec == nullptr) {
    std::printf("Cannot open %s\n", OptimizeSpecName.c_str());
    return -1;
  }
  return ReadOptimizationSpec(spec.get(), CoefTable, &ParamList);
}

int writeOptimizedCoefficients() {
  // The stem ends at the first dot: "fit.opt" gives "fit.dat". A name without a dot is used whole.
  std::string stem = OptimizeSpecName.substr(0, OptimizeSpecName.find('.'));
  if (stem.size() > kMaxOutputStem) return -1;
  std::string name = stem + ".dat";
  // Writing over the file the blocks are read from would destroy it.
  if (name == "heart.dat") {
    std::printf("Could not open %s: it is the coefficient file being read.\n", name.c_str());
    return -1;
  }
  File out(std::fopen(name.c_str(), "w"));
  if (out == nullptr) {
    std::printf("Could not open %s.\n", name.c_str());
    return -1;
  }
  // Store is not called here, since it would replace the optimised coefficients with those of the
  // file.
  ReadHeartDat([&](int16_t i, HeartBlock& block) {
    WriteHeartBlock(out.get(), CoefTable.equationTypes[i], block.name, CoefTable.coefficients[i],
                    block);
  });
  bool written = std::ferror(out.get()) == 0;
  // fclose can fail while flushing, so its result counts too. It stands before the && so that it
  // runs even after an earlier write error.
  written = std::fclose(out.release()) == 0 && written;
  if (!written) {
    std::printf("Could not write %s.\n", name.c_str());
    return -1;
  }
  std::printf("Coefficients for optimized model are in %s.\n", name.c_str());
  return 0;
}

void CloseCoefficientFile() {
  heartDat.reset();
}
