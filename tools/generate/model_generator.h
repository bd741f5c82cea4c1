// A synthetic model of any size: every input file of a run, consistent with
// the model's identities in the years with data, which kivo runs in its folder
// without a message. Used by `kivo-data generate`, the benchmarks and the tests.
//
// The economy: eight kinds of sector (agriculture to services) in fixed
// proportions; an input-output matrix whose columns sum to 0.3-0.6 and that is
// close to triangular in the solution order ("triang.iv", a shuffled order);
// value-added coefficients of one minus the column sums, so that prices stay
// 1; import ratios, consumption, government, investment and export shares by
// kind. The first years (a quarter of the run, at most 10) are history:
// outputs, consumption and imports solve the model's static year in double
// precision for exogenous totals growing at steady rates. The last of them is
// the forecast year, to which the consumption and import equations are
// fitted; the investment equation reproduces its investment. The years after
// it hold only the exogenous inputs.
#pragma once

#include <cstdint>
#include <string>

struct Command;

struct GeneratorSpec {
  int sectors = 8;
  int years = 40;
  uint32_t seed = 1;
  int16_t firstYear = 2000;
};

constexpr int kGeneratorMaxSectors = 500;  // the lines kivo reads of "sectors.ttl"
constexpr int kGeneratorMaxYears = 200;

// The first forecast year of the model that `spec` describes.
int16_t GeneratedForecastYear(const GeneratorSpec& spec);

// Writes the model into the existing folder `dir`: "kivo.cfg", "sectors.ttl",
// "lastdata", "triang.iv", "PCESpread.dat", "pce.eqn", "import.eqn",
// "heart.dim", "heart.dat", "hist.vam", "hist.bnk", "hist.ind", "fixes.fin" and
// "groups.bin". Refuses (false, *err) when any of them exists already, so that
// no model in the folder is overwritten; writes all or none.
bool GenerateModel(const std::string& dir, const GeneratorSpec& spec, std::string* err);

// `kivo-data generate DIR --sectors N --years Y [--seed S]`: exit status 0,
// 1 when the folder or a file cannot be made or a target exists, 2 for a
// usage error.
const Command& GenerateCommand();
