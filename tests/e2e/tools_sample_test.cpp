// Runs the sample model as `make run` does: binary files made by kivo-data
// from examples/, then kivo over 2010-2035 without a terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "images/bank_image.h"
#include "images/vam_image.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

// The model is run once for the whole suite and the tests only read the results, so they do not
// depend on each other's order. The folder, the VAM file as it was before the run and the outcome
// of the run are therefore static.
class SampleRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(MakeTempDir());
    std::string made;
    ASSERT_TRUE(MakeSampleFolder(*dir_, &made)) << made;
    // The VAM file as made, before the run writes its years back.
    std::string err;
    // This has to be read before the run starts, because the run writes its results into the same
    // hist.vam and the historical values could no longer be compared.
    input_ = new VamImage;
    ASSERT_TRUE(ReadVamImage(*dir_ + "/hist.vam", input_, &err)) << err;
    KivoRun run;
    run.args = {"kivo.cfg"};
    run.timeout_seconds = 30;
    result_ = new KivoResult(RunKivo(*dir_, run));
  }
  static void TearDownTestSuite() {
    // The folder is removed first, since its path is held in the string that is deleted next.
    RemoveTree(*dir_);
    delete dir_;
    delete input_;
    delete result_;
  }

  static std::string* dir_;
  static VamImage* input_;
  static KivoResult* result_;
};

std::string* SampleRun::dir_ = nullptr;
VamImage* SampleRun::input_ = nullptr;
KivoResult* SampleRun::result_ = nullptr;

// Sectors are numbered from 1 in the tests but stored from 0, so k = 1 reads the first value of
// that year.
float Value(const VamImage& image, const char* name, int year, int k) {
  int e = image.layout.find(name);
  EXPECT_GE(e, 0) << name;
  return image.values(e, year, 1)[k - 1];
}

TEST_F(SampleRun, EveryYearConvergesWellWithinTheSpinLimit) {
  ASSERT_FALSE(result_->timed_out);
  EXPECT_EQ(result_->status, 0) << result_->out << result_->err;
  // The exit status alone is not relied on: both output streams are also searched for the words of
  // known complaints.
  for (const char* complaint : {"No convergence", "does not converge", "Cannot", "Unknown equation",
                                "Illegal", "not found", "Error"}) {
    EXPECT_EQ(result_->out.find(complaint), std::string::npos) << result_->out;
    EXPECT_EQ(result_->err.find(complaint), std::string::npos) << result_->err;
  }
  std::istringstream lines(result_->out);
  std::string line;
  int spinLines = 0, maxSpin = 0;
  while (std::getline(lines, line)) {
    size_t at = line.find("Spin Iter");
    if (at == std::string::npos) continue;
    ++spinLines;
    // The text Spin Iter is 9 characters long, so the number is read from just behind it, and atoi
    // skips the spaces in between. Only the highest count of the whole run is kept.
    maxSpin = std::max(maxSpin, std::atoi(line.c_str() + at + 9));
  }
  // The years 2010 to 2035 make 26, so there must be at least that many such lines. This also
  // keeps the limit below from passing because no line was found.
  EXPECT_GE(spinLines, 26);
  EXPECT_LE(maxSpin, 10);
}

TEST_F(SampleRun, HistoryIsReproducedAndTheForecastGrowsPlausibly) {
  VamImage image;
  VeskBankImage bank;
  std::string err;
  ASSERT_TRUE(ReadVamImage(*dir_ + "/hist.vam", &image, &err)) << err;
  ASSERT_TRUE(ReadVeskBankImage(*dir_ + "/hist", &bank, &err)) << err;
  for (int t = 2010; t <= 2035; ++t) {
    SCOPED_TRACE(t);
    for (int i = 1; i <= 8; ++i) {
      EXPECT_GT(Value(image, "prices", t, i), 0.99f) << "sector " << i;
      EXPECT_LT(Value(image, "prices", t, i), 1.01f) << "sector " << i;
      if (i != 5) {
        EXPECT_GT(Value(image, "im", t, i), 0.0f) << "sector " << i;
      }
      if (i != 2) {
        EXPECT_GT(Value(image, "pce", t, i), 0.0f) << "sector " << i;
      }
      // Up to 2019 the result must lie within 0.5 of the input. From 2020 on output has to rise
      // every year, and the first comparison is with the computed value of 2019.
      if (t <= 2019) {
        EXPECT_NEAR(Value(image, "out", t, i), Value(*input_, "out", t, i), 0.5) << "sector " << i;
      } else {
        EXPECT_GT(Value(image, "out", t, i), Value(image, "out", t - 1, i)) << "sector " << i;
      }
    }
  }
  const std::vector<float>& gdp = bank.series[static_cast<size_t>(FindSeries(bank, "gdp"))].values;
  ASSERT_EQ(gdp.size(), 26u);
  // Index k stands for the year 2010 + k, so the loop starts with 2020 over 2019 and ends with
  // 2035. Growth must lie between 1 and 4 percent.
  for (size_t k = 10; k < 26; ++k) {
    SCOPED_TRACE(2010 + k);
    double growth = gdp[k] / gdp[k - 1] - 1;
    EXPECT_GT(growth, 0.01);
    EXPECT_LT(growth, 0.04);
  }
}

// The sample script started from the wrong folder or with a misspelt model
// folder says which folder is missing and where it looked; nothing is made.
TEST(SampleScript, AMissingFolderIsNamedWithWhereItWasLookedFor) {
  const std::string dir = MakeTempDir();
  const std::string script = std::string(KIVO_SOURCE_DIR) + "/scripts/run_sample.sh";
  std::string build = KIVO_BIN;
  // Cutting at the last slash leaves the folder that holds the program, which is a real build
  // folder. The second case thus gets past the first check and fails on the model folder alone.
  build.erase(build.find_last_of('/'));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{},
       "run_sample: there is no build folder build in " + dir +
           "; run make run in the top folder of the sources first, or name the build folder\n"},
      {{build, "my-modle"},
       "run_sample: there is no model folder my-modle in " + dir +
           "; name a folder of text sources such as examples\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    KivoRun run;
    run.args = c.args;
    KivoResult r = RunProgram(script, dir, run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // The run folder would be made inside the build folder, not in the temporary one, so it is
  // looked for there.
  EXPECT_FALSE(std::ifstream(build + "/run-my-modle").good());
  RemoveTree(dir);
}

}  // namespace
