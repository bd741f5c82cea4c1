// The optimiser in the built program, on the sample model: data made by a run
// with the sample's investment coefficients, then b1 moved 30% away in
// heart.dat; the optimisation is to bring it back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "images/bank_image.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr float kTrueB1 = 1.0268f;
const char kMovedHeart[] = "1.33484 0.5 0.25";  // b1 30% higher

class OptimiserRun : public ::testing::Test {
 protected:
  // The sample folder after one plain run: its VAM file and bank hold the
  // model's solution, the data the optimisation fits.
  static void SetUpTestSuite() {
    data_ = new std::string(MakeTempDir());
    std::string err;
    ASSERT_TRUE(MakeSampleFolder(*data_, &err)) << err;
    KivoRun run;
    run.args = {"kivo.cfg"};
    KivoResult r = RunKivo(*data_, run);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    RemoveTree(*data_);
    delete data_;
  }
  void TearDown() override {
    for (const std::string& dir : dirs_) RemoveTree(dir);
  }

  // A copy of the data folder with b1 moved and a parameter file opt.spc
  // whose objective is `objective` and whose steps for invtot are `steps`.
  std::string OptimisationFolder(const std::string& objective, const std::string& steps) {
    std::string dir = MakeTempDir();
    dirs_.push_back(dir);
    fs::copy(*data_, dir, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    std::string heart = ReadFileText(dir + "/heart.dat");
    size_t at = heart.find("1.0268 0.5 0.25");
    EXPECT_NE(at, std::string::npos);
    heart.replace(at, 15, kMovedHeart);
    WriteFile(dir, "heart.dat", heart);
    SetParameterFile(dir, "opt.spc");
    WriteFile(dir, "opt.spc", objective + "\n5\n# investment\ninvtot\n" + steps + "\n");
    return dir;
  }
  static void SetParameterFile(const std::string& dir, const std::string& name) {
    std::string cfg = ReadFileText(dir + "/kivo.cfg");
    size_t at = cfg.find("Optimisation spec;");
    size_t end = cfg.find('\n', at);
    cfg.replace(at, end - at, "Optimisation spec;         " + name);
    WriteFile(dir, "kivo.cfg", cfg);
  }
  static KivoResult Run(const std::string& dir, std::vector<std::string> options = {}) {
    KivoRun run;
    run.args = {"kivo.cfg"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    return RunKivo(dir, run);
  }
  static std::vector<float> Series(const std::string& dir, const char* name) {
    VeskBankImage bank;
    std::string err;
    EXPECT_TRUE(ReadVeskBankImage(dir + "/hist", &bank, &err)) << err;
    int k = FindSeries(bank, name);
    EXPECT_GE(k, 0) << name;
    return k < 0 ? std::vector<float>() : bank.series[static_cast<size_t>(k)].values;
  }
  // Old and new value of the report's line for parameter `line` (from 0).
  static void ReportLine(const std::string& changes, int line, float* old, float* now) {
    size_t at = changes.find("Variable\tOld:\t\t\tNew:\n");
    ASSERT_NE(at, std::string::npos) << changes;
    at = changes.find('\n', at) + 1;
    for (int k = 0; k < line; ++k) at = changes.find('\n', at) + 1;
    char name[40] = {};
    ASSERT_EQ(std::sscanf(changes.c_str() + at, "%39s %f %f", name, old, now), 3) << changes;
  }

  static std::string* data_;
  std::vector<std::string> dirs_;
};

std::string* OptimiserRun::data_ = nullptr;

TEST_F(OptimiserRun, BringsAMovedInvestmentCoefficientBack) {
  const std::string dir = OptimisationFolder("invtot", "0.1 0 0");
  KivoResult r = Run(dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::string changes = ReadFileText(dir + "/Changes.chg");
  float old = 0, now = 0;
  ReportLine(changes, 0, &old, &now);
  EXPECT_FLOAT_EQ(old, 1.3348f);
  EXPECT_NEAR(now, kTrueB1, 0.01f * kTrueB1);

  // The best point of the last progress line: the objective near 0.
  const std::string check = ReadFileText(dir + "/Amoeba.chk");
  size_t last = check.rfind('\n', check.size() - 2);
  float best = 1;
  ASSERT_EQ(std::sscanf(check.c_str() + last + 1, "%*s %f", &best), 1) << check;
  EXPECT_LT(best, 1.0e-4f);

  EXPECT_NE(r.out.find("Coefficients for optimized model are in opt.dat.\n"), std::string::npos);
  EXPECT_NE(r.err.find(" model runs in "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(" model runs in "), std::string::npos);

  // The written coefficients read back as heart.dat, and a run with them
  // reproduces the data.
  const std::string again = MakeTempDir();
  dirs_.push_back(again);
  fs::copy(*data_, again, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  fs::copy_file(dir + "/opt.dat", again + "/heart.dat", fs::copy_options::overwrite_existing);
  KivoResult plain = Run(again);
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_EQ(plain.err.find("heart.dat"), std::string::npos) << plain.err;
  const std::vector<float> data = Series(*data_, "invtot");
  const std::vector<float> rerun = Series(again, "invtot");
  ASSERT_EQ(rerun.size(), data.size());
  for (size_t k = 0; k < data.size(); ++k) {
    SCOPED_TRACE(2010 + k);
    EXPECT_NEAR(rerun[k], data[k], 0.005 * data[k]);
  }
}

TEST_F(OptimiserRun, TheYearCacheChangesNoResult) {
  const std::string cached = OptimisationFolder("invtot", "0.1 0.05 0");
  const std::string uncached = OptimisationFolder("invtot", "0.1 0.05 0");
  KivoResult a = Run(cached);
  KivoResult b = Run(uncached, {"--no-year-cache"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  auto withoutTime = [](std::string out) {
    return out.substr(0, out.find("Total execution time"));
  };
  EXPECT_EQ(withoutTime(a.out), withoutTime(b.out));
  EXPECT_NE(a.out.find("Resulting coeficients"), std::string::npos);
  for (const char* file : {"Changes.chg", "Amoeba.chk", "opt.dat", "hist.vam", "hist.bnk"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ReadFileText(cached + "/" + file), ReadFileText(uncached + "/" + file));
  }
}

TEST_F(OptimiserRun, TheObjectiveIsASeriesOrAVectorElement) {
  struct Case {
    const char* objective;
    const char* message;  // "" when the optimisation runs
  } cases[] = {
      {"out3", ""},
      {"gdp", ""},
      {"nosuch",
       "The objective nosuch on the first line of opt.spc is neither a macro series of the model"
       " nor an element of one of its vectors (such as invtot or out3); correct that line.\n"
       "The optimisation is skipped; the model runs once with the coefficients of heart.dat.\n"},
      {"",
       "No objective: the first line of the optimisation parameter file opt.spc (line 13 of "
       "kivo.cfg) must start with a macro series such as invtot or a vector element such as "
       "out3.\n"
       "The optimisation is skipped; the model runs once with the coefficients of heart.dat.\n"},
      {"out9",
       "The objective out9 of opt.spc names element 9 of out, which has 8 elements; give an "
       "element from 1 on the first line of opt.spc.\n"
       "The optimisation is skipped; the model runs once with the coefficients of heart.dat.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objective);
    const std::string dir = OptimisationFolder(c.objective, "0.1 0 0");
    KivoResult r = Run(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("The run has finished."), std::string::npos);
    if (*c.message != '\0') {
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      EXPECT_FALSE(fs::exists(dir + "/Amoeba.chk"));
      continue;
    }
    float old = 0, now = 0;
    ReportLine(ReadFileText(dir + "/Changes.chg"), 0, &old, &now);
    EXPECT_NEAR(now, kTrueB1, 0.02f * kTrueB1);
  }
}

// A signal that comes before the search, in a start-up pause (a fix bank that
// cannot be used) on a standard input that never delivers, ends the program
// there: nothing is searched, reported or written, the stores stay byte for
// byte as they were and the run's working copies are gone.
TEST_F(OptimiserRun, ASignalEndsTheSearchWithTheStoresAsTheyWere) {
  const std::string dir = OptimisationFolder("invtot", "0.1 0 0");
  WriteFile(dir, "fixes.fin", "not a fix bank");
  const std::string bank = ReadFileText(dir + "/hist.bnk");
  const std::string vam = ReadFileText(dir + "/hist.vam");
  int writeEnd = -1;
  pid_t pid = StartKivoOnPipe(dir, "kivo.cfg", &writeEnd);
  WaitForFileText(dir + "/out.txt", "Tap a key", 30);
  kill(pid, SIGTERM);
  int status = 0;
  const bool ended = WaitOrKill(pid, 10, &status);
  close(writeEnd);
  const std::string out = ReadFileText(dir + "/out.txt");
  ASSERT_TRUE(ended) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status << out;
  EXPECT_NE(out.find("kivo: stopped by a signal before the run began; no file was changed."),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Resulting coeficients"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir + "/Changes.chg"));
  EXPECT_TRUE(ReadFileText(dir + "/hist.bnk") == bank);
  EXPECT_TRUE(ReadFileText(dir + "/hist.vam") == vam);
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().string().find(".work-"), std::string::npos) << e.path();
  }
}

}  // namespace
