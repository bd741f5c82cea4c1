// Models made by `kivo-data generate`: they pass the input check and run
// without a message at any size, their years with data satisfy the model's identities, one seed
// gives the same files, and the command refuses to overwrite a model.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "formats/file_util.h"
#include "generate/model_generator.h"
#include "images/bank_image.h"
#include "images/vam_image.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"

namespace {

// Generates models with the data tool in a temporary folder, runs some of them, and reads the
// resulting files back to check their numbers. The size test goes from generation through the
// input check to a full run, whose output Summarise reduces to unexpected lines and solver counts.
// The identity test reads the generated files without running the model, so it judges the
// generator's own values. The remaining tests compare files between seeds and check the refusals.
// The fixture gives each test a folder of its own, and this list names the files that two models
// of one seed must share byte for byte.
const char* const kFiles[] = {"kivo.cfg", "sectors.ttl", "lastdata",  "triang.iv", "PCESpread.dat",
                              "pce.eqn",  "import.eqn",  "heart.dim", "heart.dat", "hist.vam",
                              "hist.bnk", "hist.ind",    "fixes.fin", "groups.bin"};

struct RunSummary {
  std::vector<std::string> messages;  // lines that are not progress or the run's start and end
  // Stays 0 when the output has no "Spin Iter" line.
  int maxSpin = 0;
  int failedSolves = 0;  // "SeidIter -1"
};

// Sorts the output line by line: known start and end lines are dropped, "Spin Iter" lines feed the
// counts, and whatever is left is kept as a message.
RunSummary Summarise(const std::string& out) {
  RunSummary run;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // A year and a space in front of a line are cut off first, so that the prefix tests below see
    // the text itself: "2003 Spin Iter 4" becomes "Spin Iter 4". A line holding only the year
    // becomes empty and is skipped.
    if (line.size() >= 5 && std::isdigit(static_cast<unsigned char>(line[0])) && line[4] == ' ')
      line.erase(0, 5);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.rfind("Config file:", 0) == 0 ||
        line.rfind("The run has finished", 0) == 0 || line.find("Total execution time") == 0 ||
        line.find("Tap a key to continue") == 0 || line.find(" Unload called") == 0)
      continue;
    if (line.rfind("Spin Iter", 0) != 0) {
      run.messages.push_back(line);
      continue;
    }
    // "Spin Iter" is 9 characters long, so the number is read from just behind it; atoi skips the
    // spaces before it.
    run.maxSpin = std::max(run.maxSpin, std::atoi(line.c_str() + 9));
    if (line.find("SeidIter -1") != std::string::npos) ++run.failedSolves;
  }
  return run;
}

class GeneratedModel : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir_); }
  // The tool runs inside dir_, so `where` is relative to it. An empty seed leaves the option out,
  // and the tool then uses its own default.
  DataToolResult Generate(const std::string& where, int sectors, int years,
                          const std::string& seed = "") {
    std::vector<std::string> args = {
        "generate", where, "--sectors", std::to_string(sectors), "--years", std::to_string(years)};
    if (!seed.empty()) args.insert(args.end(), {"--seed", seed});
    return RunDataTool(dir_, args);
  }
  std::string dir_;
};

TEST_F(GeneratedModel, RunsWithoutAMessageAtEverySize) {
  struct Case {
    int sectors, years;
  } cases[] = {{1, 1}, {2, 3}, {8, 12}, {8, 40}, {37, 9}, {120, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sectors) + " sectors, " + std::to_string(c.years) + " years");
    const std::string model = std::to_string(c.sectors) + "x" + std::to_string(c.years);
    DataToolResult made = Generate(model, c.sectors, c.years);
    ASSERT_EQ(made.status, 0) << made.err;
    if (c.sectors == 8 && c.years == 40) {
      EXPECT_EQ(made.out,
                "generate: a model of 8 sectors over 2000-2039 (forecast from 2009) in 8x40; run "
                "it with: cd 8x40 && kivo kivo.cfg\n");
    }
    // The check comes before the run because the run writes to the model's files; afterwards it
    // would no longer judge them as generated.
    KivoRun run;
    run.args = {"kivo.cfg", "--check"};
    KivoResult checked = RunKivo(dir_ + "/" + model, run);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("are clean"), std::string::npos) << checked.out;
    run.args = {"kivo.cfg"};
    KivoResult r = RunKivo(dir_ + "/" + model, run);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The line feed between the two streams keeps the last line of one from joining the first line
    // of the other, which would hide or garble a message.
    RunSummary summary = Summarise(r.out + "\n" + r.err);
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(summary.messages.empty()) << summary.messages.front();
    EXPECT_EQ(summary.failedSolves, 0);
    EXPECT_LT(summary.maxSpin, 20);

    // The forecast grows, with positive outputs in every sector.
    VamImage image;
    std::string err;
    ASSERT_TRUE(ReadVamImage(dir_ + "/" + model + "/hist.vam", &image, &err)) << err;
    const int outEntry = image.layout.find("out");
    for (int k = 0; k < c.sectors; ++k)
      EXPECT_GT(image.values(outEntry, image.lastYear(), 1)[k], 0.0f) << "sector " << k + 1;
    VeskBankImage bank;
    ASSERT_TRUE(ReadVeskBankImage(dir_ + "/" + model + "/hist", &bank, &err)) << err;
    const std::vector<float>& gdp = bank.series[FindSeries(bank, "gdp")].values;
    // A model of one year has no growth to show, and the strict comparison would fail on it.
    if (c.years > 1) {
      EXPECT_GT(gdp.back(), gdp.front());
    }
  }
}

// The years with data are a solution of the model: prices of 1 from costs,
// outputs from final demand less imports, the final demand from its totals.
TEST_F(GeneratedModel, YearsWithDataSatisfyTheIdentities) {
  const int n = 23, years = 16;
  ASSERT_EQ(Generate("m", n, years).status, 0);
  GeneratorSpec spec;
  spec.sectors = n;
  spec.years = years;
  const int forecast = GeneratedForecastYear(spec);
  // The fixed year also guards the loop below, which would pass without checking anything if the
  // forecast year came before 2000.
  EXPECT_EQ(forecast, 2003);
  VamImage image;
  VeskBankImage bank;
  std::string err;
  ASSERT_TRUE(ReadVamImage(dir_ + "/m/hist.vam", &image, &err)) << err;
  ASSERT_TRUE(ReadVeskBankImage(dir_ + "/m/hist", &bank, &err)) << err;
  // The last argument of values is a row counted from 1, and the pointer it gives is indexed from
  // 0. A vector is read as row 1, with the sector as the index.
  auto vec = [&](const char* name, int year) {
    return image.values(image.layout.find(name), year, 1);
  };
  auto series = [&](const char* name, int year) {
    return bank.series[FindSeries(bank, name)].values[year - bank.baseYear];
  };
  const int am = image.layout.find("AM");
  for (int year = 2000; year <= forecast; ++year) {
    SCOPED_TRACE(year);
    const float *out = vec("out", year), *fd = vec("fd", year), *im = vec("im", year);
    const float *pce = vec("pce", year), *vac = vec("vac", year);
    double fdSum = 0, imSum = 0, pceSum = 0;
    for (int k = 0; k < n; ++k) {
      // The column sum is the cost of one unit of sector k: value added plus the inputs from each
      // sector, so 0.6 + 0.25 + 0.15 gives the price 1. The row sum is the demand for sector k:
      // final demand less imports plus what each sector uses at its output. The first therefore
      // walks down the rows of AM at a fixed k, the second along row k + 1.
      double column = vac[k], row = fd[k] - im[k];
      for (int i = 0; i < n; ++i) {
        column += image.values(am, year, i + 1)[k];
        row += static_cast<double>(image.values(am, year, k + 1)[i]) * out[i];
      }
      EXPECT_NEAR(column, 1.0, 1e-5) << "column " << k + 1;
      // The tolerance grows with the output, since float values of large sectors carry larger
      // absolute errors; prices are near 1 and need only a fixed one.
      EXPECT_NEAR(row, out[k], 1e-4 * out[k]) << "row " << k + 1;
      EXPECT_NEAR(fd[k],
                  pce[k] + series("govtot", year) * vec("govc", year)[k] +
                      series("invtot", year) * vec("invc", year)[k] +
                      series("extot", year) * vec("exc", year)[k],
                  1e-4 * fd[k]);
      fdSum += fd[k];
      imSum += im[k];
      pceSum += pce[k];
    }
    EXPECT_NEAR(series("gdp", year), fdSum - imSum, 1e-4 * fdSum);
    EXPECT_NEAR(series("pcetot", year), pceSum, 1e-4 * pceSum);
    EXPECT_NEAR(series("pcetot", year), series("pdisinc", year) - series("psav", year), 1e-2);
  }
  // After the forecast year only the exogenous inputs are given.
  EXPECT_TRUE(IsMissingValue(series("gdp", forecast + 1)));
  // The last year is 2000 + 16 - 1 = 2015. The bank marks a year without data as missing, while
  // the VAM file holds 0 there, hence the different test for out.
  EXPECT_FALSE(IsMissingValue(series("govtot", 2000 + years - 1)));
  EXPECT_EQ(vec("out", forecast + 1)[0], 0.0f);
}

TEST_F(GeneratedModel, OneSeedGivesTheSameFiles) {
  ASSERT_EQ(Generate("a", 30, 5, "7").status, 0);
  ASSERT_EQ(Generate("b", 30, 5, "7").status, 0);
  ASSERT_EQ(Generate("c", 30, 5, "8").status, 0);
  for (const char* f : kFiles) {
    SCOPED_TRACE(f);
    EXPECT_EQ(ReadFileText(dir_ + "/a/" + f), ReadFileText(dir_ + "/b/" + f));
  }
  // Only these two files are required to differ between seeds 7 and 8.
  EXPECT_NE(ReadFileText(dir_ + "/a/hist.vam"), ReadFileText(dir_ + "/c/hist.vam"));
  EXPECT_NE(ReadFileText(dir_ + "/a/triang.iv"), ReadFileText(dir_ + "/c/triang.iv"));
}

// Wrong arguments end with status 2 and a refusal to overwrite with status 1.
TEST_F(GeneratedModel, RefusesBadArgumentsAndNeverOverwritesAModel) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"generate", "m", "--years", "5"}, 2, "--sectors is required"},
      {{"generate", "m", "--sectors", "5"}, 2, "--years is required"},
      {{"generate", "--sectors", "5", "--years", "5"}, 2, "missing arguments"},
      {{"generate", "m", "--sectors", "0", "--years", "5"}, 2, "from 1 to 500"},
      {{"generate", "m", "--sectors", "501", "--years", "5"}, 2, "from 1 to 500"},
      {{"generate", "m", "--sectors", "5", "--years", "x"}, 2, "from 1 to 200"},
      {{"generate", "m", "--sectors", "5", "--years", "5", "--seed", "-1"}, 2, "from 0 to"},
      {{"generate", "m", "--sectors", "5", "--years", "5", "--size", "3"}, 2, "unknown option"},
      {{"generate", "m", "n", "--sectors", "5", "--years", "5"}, 2, "too many arguments"},
  };
  for (const Case& c : cases) {
    // The trace reads args[1] and args[2], so a case needs at least three arguments.
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    DataToolResult r = RunDataTool(dir_, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The cases that name a folder all name m, so one look after the loop covers them.
  EXPECT_FALSE(FileExists(dir_ + "/m/kivo.cfg"));

  // A folder with one of the model's files keeps it and gets none of the others.
  WriteFile(dir_, "lastdata", "out 1999\n");
  // The folder "." is dir_ itself, where lastdata was just written. That kivo.cfg is absent
  // afterwards shows that the refusal came before that file was made.
  DataToolResult r = Generate(".", 5, 5);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("lastdata exists already"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(dir_ + "/lastdata"), "out 1999\n");
  EXPECT_FALSE(FileExists(dir_ + "/kivo.cfg"));
}

}  // namespace
