// kivo-data target and fit on the sample model: a target path made from a
// run with a known instrument path is recovered, a target the instrument
// cannot move is reported, and the fit's statistics match those computed here
// from exports of the data and of a simulation run made by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/csv.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"
#include "support/workbook_dump.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> Csv(const std::string& text) {
  std::vector<CsvRecord> records;
  std::string err;
  EXPECT_TRUE(ParseCsv(text, "table.csv", &records, &err)) << err;
  std::vector<std::vector<std::string>> rows;
  for (const CsvRecord& r : records) {
    rows.emplace_back();
    for (const CsvField& f : r.fields) rows.back().push_back(f.text);
  }
  return rows;
}

// Every file of a folder with its contents, to see that it is left as it was.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = ReadFileText(e.path().string());
  return files;
}

// The configuration's line that starts with `label` given the value `value`.
void SetConfigLine(const std::string& dir, const std::string& label, const std::string& value) {
  std::string config = ReadFileText(dir + "/kivo.cfg");
  size_t at = config.find(label);
  ASSERT_NE(at, std::string::npos) << config;
  size_t start = config.find_first_not_of(' ', config.find(';', at) + 1);
  config.replace(start, config.find('\n', at) - start, value);
  WriteFile(dir, "kivo.cfg", config);
}

// Macro series `name` by year from a bank export.
std::map<int, double> BankSeries(const std::string& dir, const std::string& bank,
                                 const std::string& name) {
  DataToolResult r = RunDataTool(dir, {"bank", "export", bank, name});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<int, double> values;
  auto rows = Csv(r.out);
  for (size_t i = 1; i < rows.size(); ++i)
    if (!rows[i][1].empty()) values[std::stoi(rows[i][0])] = std::stod(rows[i][1]);
  return values;
}

// Element k of vector `name` by year from a VAM export.
std::map<int, double> VamElement(const std::string& dir, const std::string& name, int k) {
  DataToolResult r = RunDataTool(dir, {"vam", "export", "hist.vam", name});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<int, double> values;
  auto rows = Csv(r.out);
  for (size_t i = 1; i < rows.size(); ++i)
    values[std::stoi(rows[i][1])] = std::stod(rows[i][2 + static_cast<size_t>(k)]);
  return values;
}

class TargetAndFit : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    run_ = dir_ + "/run";
    fs::create_directory(run_);
    std::string err;
    ASSERT_TRUE(MakeSampleFolder(run_, &err)) << err;
  }
  void TearDown() override { RemoveTree(dir_); }

  // A copy of the sample folder, changed by `change`, run by kivo.
  template <typename Change>
  std::string RunCopy(const std::string& name, Change change) {
    const std::string copy = dir_ + "/" + name;
    fs::copy(run_, copy);
    change(copy);
    KivoResult r = RunKivo(copy, KivoRun{{"kivo.cfg"}, "", "", 60});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return copy;
  }

  std::string dir_, run_;
};

TEST_F(TargetAndFit, TargetRecoversAKnownInstrumentPathAndLeavesARunThatReproducesIt) {
  // The target run: 10 more investment a year from 2025, compiled by hand.
  const std::string known = RunCopy("known", [](const std::string& copy) {
    WriteFile(copy, "mfix.txt", "invtot c 2025-2028 10 10 10 10\n");
    DataToolResult r = RunDataTool(copy, {"macrofix", "compile", "mfix.txt", "--base-year", "2010",
                                          "--periods", "26", "--output", "mfix"});
    EXPECT_EQ(r.status, 0) << r.err;
    SetConfigLine(copy, "Macro fix bank;", "mfix");
  });
  const std::map<int, double> gdp = BankSeries(known, "hist", "gdp");
  std::string path;
  for (int y = 2025; y <= 2028; ++y)
    path += (path.empty() ? "" : ",") + std::to_string(y) + ":" + std::to_string(gdp.at(y));
  const auto before = Contents(run_);
  DataToolResult r =
      RunDataTool(dir_, {"target", run_, "--instrument", "invtot c", "--target", "gdp", "--path",
                         path, "--out", "found", "--csv", "found.csv", "--xlsx", "found.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Contents(run_), before);
  auto rows = Csv(ReadFileText(dir_ + "/found.csv"));
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 1; i < rows.size(); ++i) {
    const int year = std::stoi(rows[i][0]);
    SCOPED_TRACE(year);
    EXPECT_EQ(rows[i][6], "yes");
    // Within the tolerance of 1e-4 of GDP, and a GDP multiplier near 1.4.
    EXPECT_NEAR(std::stod(rows[i][3]), gdp.at(year), 1e-4 * gdp.at(year));
    EXPECT_NEAR(std::stod(rows[i][2]), 10, 1e-4 * gdp.at(year));
  }
  // The workbook holds the same table with a chart of target and reached.
  if (HaveWorkbookReader()) {
    DumpedWorkbook book;
    std::string err;
    ASSERT_TRUE(ReadWorkbook(dir_ + "/found.xlsx", &book, &err)) << err;
    const DumpedSheet* sheet = book.Sheet("Target");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->charts.size(), 1u);
    const std::vector<std::string>& last = sheet->rows.back();
    EXPECT_EQ(CellNumber(last[0]), 2028);
    EXPECT_NEAR(CellNumber(last[2]), std::stod(rows[4][2]), 1e-6);
  }
  // A plain run of the folder it leaves gives the path reached.
  const std::string left = dir_ + "/found/run";
  KivoResult run = RunKivo(left, KivoRun{{"kivo.cfg"}, "", "", 60});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::map<int, double> again = BankSeries(left, "hist", "gdp");
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_NEAR(again.at(std::stoi(rows[i][0])), std::stod(rows[i][3]), 1e-3);
  EXPECT_NEAR(again.at(2024), gdp.at(2024), 1e-3);
}

TEST_F(TargetAndFit, TargetTheInstrumentCannotMoveEndsWithStatus1) {
  const auto before = Contents(run_);
  DataToolResult r =
      RunDataTool(dir_, {"target", run_, "--instrument", "invtot c", "--target", "extot", "--path",
                         "2025:300,2026:310", "--out", "found", "--csv", "found.csv"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("2025: the target 300 of extot is not met (extot does not move with the "
                       "instrument); the closest value of the instrument, 0, reaches"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Contents(run_), before);
  auto rows = Csv(ReadFileText(dir_ + "/found.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][6], "no");
  EXPECT_EQ(rows[2][6], "no");
  EXPECT_TRUE(fs::exists(dir_ + "/found/run/shockmacro.bnk"));
}

TEST_F(TargetAndFit, SigintStopsTheSearchAndLeavesNothing) {
  // A kivo that would run for a minute, so that the search is in a run.
  const std::string slow = dir_ + "/slow-kivo", tmp = dir_ + "/tmp", out = dir_ + "/found";
  WriteFile(dir_, "slow-kivo", "#!/bin/sh\nexec sleep 60\n");
  chmod(slow.c_str(), 0755);
  fs::create_directory(tmp);
  const auto before = Contents(run_);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("TMPDIR", tmp.c_str(), 1);
    execl(KIVO_DATA_BIN, KIVO_DATA_BIN, "target", run_.c_str(), "--instrument", "invtot c",
          "--target", "gdp", "--path", "growth:3:2025", "--out", out.c_str(), "--kivo",
          slow.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto running = [&] {
    for (const auto& e : fs::directory_iterator(tmp))
      if (fs::exists(e.path() / "shock-001" / "kivo.log")) return true;
    return false;
  };
  for (int i = 0; i < 500 && !running(); ++i) usleep(10000);
  usleep(100000);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(Contents(run_), before);
}

TEST_F(TargetAndFit, FitStatisticsMatchThoseOfTheTwoRunsExported) {
  // The simulation by hand: 2012-2019 with the forecast year 2012.
  const std::string sim = RunCopy("sim", [](const std::string& copy) {
    SetConfigLine(copy, "First year;", "2012");
    SetConfigLine(copy, "Last year;", "2019");
    SetConfigLine(copy, "Forecast year;", "2012");
  });
  DataToolResult r = RunDataTool(dir_, {"fit", run_, "--from", "2012", "--to", "2019", "--series",
                                        "gdp,out3", "--csv", "fit.csv", "--html", "fit.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The page charts simulation and data of each series.
  const std::string page = ReadFileText(dir_ + "/fit.html");
  size_t lines = 0;
  for (size_t at = page.find("<path class=\"series\""); at != std::string::npos;
       at = page.find("<path class=\"series\"", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4u);
  const std::string csv = ReadFileText(dir_ + "/fit.csv");
  auto rows = Csv(csv);
  ASSERT_GE(rows.size(), 3u);
  struct Case {
    std::vector<std::string> row;
    std::map<int, double> data, simulated;
  };
  const std::vector<Case> cases = {
      {rows[1], BankSeries(run_, "hist", "gdp"), BankSeries(sim, "hist", "gdp")},
      {rows[2], VamElement(run_, "out", 3), VamElement(sim, "out", 3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row[0]);
    double sq = 0, pct = 0, rel = 0, s2 = 0, d2 = 0, largest = 0;
    int n = 0, largestYear = 0;
    for (int y = 2012; y <= 2019; ++y) {
      const double d = c.data.at(y), s = c.simulated.at(y);
      ++n;
      sq += (s - d) * (s - d);
      pct += std::fabs((s - d) / d) * 100;
      // The optimiser's objective: the squared misses relative to the stored data.
      rel += ((s - d) / d) * ((s - d) / d);
      s2 += s * s;
      d2 += d * d;
      if (std::fabs(s - d) > std::fabs(largest)) {
        largest = s - d;
        largestYear = y;
      }
    }
    const double rmse = std::sqrt(sq / n);
    EXPECT_EQ(c.row[2], std::to_string(n));
    EXPECT_NEAR(std::stod(c.row[3]), rmse, 1e-5 * rmse);
    EXPECT_NEAR(std::stod(c.row[4]), pct / n, 1e-5 * pct / n);
    EXPECT_NEAR(std::stod(c.row[5]), rmse / (std::sqrt(s2 / n) + std::sqrt(d2 / n)),
                1e-5 * rmse / std::sqrt(d2 / n));
    EXPECT_NEAR(std::stod(c.row[6]), rel, 1e-5 * rel);
    EXPECT_NEAR(std::stod(c.row[7]), largest, 1e-5 * std::fabs(largest));
    EXPECT_EQ(c.row[8], std::to_string(largestYear));
  }
  // After a run of the folder its data are the .bak copies: the same fit.
  KivoResult run = RunKivo(run_, KivoRun{{"kivo.cfg"}, "", "", 60});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  r = RunDataTool(dir_, {"fit", run_, "--from", "2012", "--to", "2019", "--series", "gdp,out3",
                         "--csv", "again.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileText(dir_ + "/again.csv"), csv);
  // A NAME.orig, the copy from before the first run, comes before anything else.
  for (const std::string name : {"hist.vam", "hist.bnk", "hist.ind"})
    fs::rename(run_ + "/" + name + ".bak", run_ + "/" + name + ".orig");
  r = RunDataTool(dir_, {"fit", run_, "--from", "2012", "--to", "2019", "--series", "gdp,out3",
                         "--csv", "orig.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileText(dir_ + "/orig.csv"), csv);
}

}  // namespace
