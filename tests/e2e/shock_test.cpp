// Shock runs of the sample model and their multipliers: kivo-data shock
// (serially, in parallel, through GNU parallel, again over done folders) and
// kivo-data multipliers against runs made by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/csv.h"
#include "report/run_outputs.h"
#include "report/run_results.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"
#include "support/workbook_dump.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kShocks = {"invtot c 2025 10", "pce 3 m 2025 1.01"};

// GDP of a run folder in `year`, as the data tool's accounts take it.
double Gdp(const std::string& dir, int year) {
  RunOutputs run;
  std::string err;
  EXPECT_TRUE(ReadRunOutputs(dir, "kivo.cfg", &run, &err)) << err;
  for (const ResultLine& l : GdpAccounts(run).lines)
    if (l.key == "gdp") return l.values[static_cast<size_t>(year - run.firstYear)];
  ADD_FAILURE() << dir << " has no GDP";
  return 0;
}

// The multipliers CSV by "shock/series/year", each a map of column to field.
std::map<std::string, std::map<std::string, std::string>> CsvRows(const std::string& text) {
  std::vector<CsvRecord> records;
  std::string err;
  EXPECT_TRUE(ParseCsv(text, "multipliers.csv", &records, &err)) << err;
  std::map<std::string, std::map<std::string, std::string>> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < records[r].fields.size(); ++c)
      row[records[0].fields[c].text] = records[r].fields[c].text;
    rows[row["shock"] + "/" + row["series"] + "/" + row["year"]] = row;
  }
  return rows;
}

class ShockRuns : public testing::Test {
 protected:
  // One sample run folder for the suite, never run itself.
  static void SetUpTestSuite() {
    root_ = new std::string(MakeTempDir());
    std::string err;
    fs::create_directory(RunDir());
    ASSERT_TRUE(MakeSampleFolder(RunDir(), &err)) << err;
  }
  static void TearDownTestSuite() {
    RemoveTree(*root_);
    delete root_;
  }
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir_); }
  static std::string RunDir() { return *root_ + "/run"; }

  DataToolResult Shock(const std::string& out, const std::vector<std::string>& shocks,
                       std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"shock", RunDir(), "--out", out};
    args.insert(args.end(), shocks.begin(), shocks.end());
    args.insert(args.end(), more.begin(), more.end());
    return RunDataTool(dir_, args);
  }

  // The multiplier table as CSV, its page and the text table, one after another.
  std::string Tables(const std::string& out) {
    DataToolResult r =
        RunDataTool(dir_, {"multipliers", out, "--csv", out + ".csv", "--html", out + ".html"});
    EXPECT_EQ(r.status, 0) << r.err;
    DataToolResult text = RunDataTool(dir_, {"multipliers", out, "--per", "percent"});
    EXPECT_EQ(text.status, 0) << text.err;
    return ReadFileText(out + ".csv") + ReadFileText(out + ".html") + text.out;
  }

  // A copy of the run folder with a macro fix bank compiled by hand from
  // `fixes`, run by kivo.
  std::string HandMadeRun(const std::string& name, const std::string& fixes) {
    const std::string copy = dir_ + "/" + name;
    fs::copy(RunDir(), copy);
    WriteFile(copy, "mfix.txt", fixes);
    DataToolResult r = RunDataTool(copy, {"macrofix", "compile", "mfix.txt", "--base-year", "2010",
                                          "--periods", "26", "--output", "mfix"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string config = ReadFileText(copy + "/kivo.cfg");
    const std::string line = "Macro fix bank;            none";
    size_t at = config.find(line);
    EXPECT_NE(at, std::string::npos) << config;
    config.replace(at, line.size(), "Macro fix bank;            mfix");
    WriteFile(copy, "kivo.cfg", config);
    KivoResult run = RunKivo(copy, KivoRun{{"kivo.cfg"}, "", "", 60});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return copy;
  }

  static std::string* root_;
  std::string dir_;
};

std::string* ShockRuns::root_ = nullptr;

TEST_F(ShockRuns, ResponseIsTheDifferenceOfRunsMadeByHand) {
  const std::string out = dir_ + "/shocks";
  DataToolResult r = Shock(out, kShocks, {"--jobs", "2", "--series", "gdp,invtot"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Shock 1: invtot c 2025 10 (adds 10 to invtot in 2025)"), std::string::npos)
      << r.out;

  // Both hand-made runs have a macro fix bank, so that the investment
  // equation is stored in the forecast year in both, as in every shock run.
  const std::string base = HandMadeRun("hand-base", "");
  const std::string shocked = HandMadeRun("hand-shock", "invtot c 2025 10\n");
  EXPECT_EQ(ReadFileText(out + "/base/hist.vam"), ReadFileText(base + "/hist.vam"));
  EXPECT_EQ(ReadFileText(out + "/shock-001/hist.vam"), ReadFileText(shocked + "/hist.vam"));
  const double difference = Gdp(shocked, 2025) - Gdp(base, 2025);
  EXPECT_GT(difference, 1.0);

  r = RunDataTool(dir_, {"multipliers", out, "--csv", "m.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = CsvRows(ReadFileText(dir_ + "/m.csv"));
  std::map<std::string, std::string>& gdp = rows["1/gdp/2025"];
  EXPECT_NEAR(std::stod(gdp["difference"]), difference, 1e-6 * std::fabs(difference));
  EXPECT_NEAR(std::stod(gdp["per unit"]), difference / 10, 1e-7 * std::fabs(difference));
  // Before the shock nothing moves; the cumulative response adds the years up.
  EXPECT_EQ(rows["1/gdp/2024"]["difference"], "0");
  EXPECT_NEAR(std::stod(rows["1/gdp/2026"]["cumulative"]),
              std::stod(gdp["difference"]) + std::stod(rows["1/gdp/2026"]["difference"]), 1e-5);
  // A vector shock joins the folder's vector fixes; an m fix's unit is the
  // change it makes to the base run's level.
  r = RunDataTool(out + "/shock-002", {"fixbank", "list", "fixes.fin", "hist.vam"});
  EXPECT_NE(r.out.find("\npce 3 m 2025 1.01\n"), std::string::npos) << r.out;
  RunOutputs baseRun;
  std::string err;
  ASSERT_TRUE(ReadRunOutputs(out + "/base", "kivo.cfg", &baseRun, &err)) << err;
  const double unit = (1.01f - 1.0) * baseRun.Element("pce", 3)[2025 - 2010];
  std::map<std::string, std::string>& gdp2 = rows["2/gdp/2025"];
  EXPECT_NEAR(std::stod(gdp2["per unit"]), std::stod(gdp2["difference"]) / unit, 1e-6);

  // The workbook: the impact of both shocks, then a sheet with a chart each.
  if (!HaveWorkbookReader()) SKIP_OUTSIDE_CI("no workbook reader (python3-openpyxl)");
  r = RunDataTool(dir_, {"multipliers", out, "--xlsx", "m.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  DumpedWorkbook book;
  ASSERT_TRUE(ReadWorkbook(dir_ + "/m.xlsx", &book, &err)) << err;
  EXPECT_TRUE(book.marked);
  ASSERT_EQ(book.sheets.size(), 3u);
  EXPECT_EQ(book.ChartCount(), 2u);
  const DumpedSheet* impact = book.Sheet("Impact");
  ASSERT_NE(impact, nullptr);
  bool found = false;
  for (const std::vector<std::string>& row : impact->rows) {
    if (row.size() < 8 || row[1] != "s:invtot c 2025 10" || row[3] != "s:GDP") continue;
    found = true;
    EXPECT_NEAR(CellNumber(row[7]), difference / 10, 1e-6);
  }
  EXPECT_TRUE(found);
}

TEST_F(ShockRuns, ShockJoinsTheFolderFixesAroundItsLastRun) {
  // A scenario folder with a macro fix of its own, run once: its stores now
  // hold that run's results, and the shock runs start from their .bak.
  const std::string scenario = HandMadeRun("scenario", "invtot m 2025-2026 1.05 1.05\n");
  const std::string out = dir_ + "/shocks";
  DataToolResult r = RunDataTool(dir_, {"shock", scenario, "--out", out, "invtot c 2025 10"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("hist.vam, hist.bnk hold the results of the run of"), std::string::npos)
      << r.out;
  r = RunDataTool(out + "/shock-001", {"macrofix", "list", "mfix"});
  EXPECT_NE(r.out.find("\ninvtot m 2025-2026 1.05 1.05\ninvtot c 2025 10\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFileText(out + "/base/mfix.bnk"), ReadFileText(scenario + "/mfix.bnk"));
  const std::string both = HandMadeRun("both", "invtot m 2025-2026 1.05 1.05\ninvtot c 2025 10\n");
  EXPECT_EQ(ReadFileText(out + "/shock-001/hist.vam"), ReadFileText(both + "/hist.vam"));
  EXPECT_EQ(ReadFileText(out + "/base/hist.vam"), ReadFileText(scenario + "/hist.vam"));
}

TEST_F(ShockRuns, TablesAreTheSameWhateverRanThem) {
  const std::string serial = dir_ + "/serial", wide = dir_ + "/wide";
  DataToolResult r = Shock(serial, kShocks, {"--jobs", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 runs (the base and 2 shocks) in " + serial +
                       ": 3 complete (0 already were), 0 failed"),
            std::string::npos)
      << r.out;
  ASSERT_EQ(Shock(wide, kShocks, {"--jobs", "3"}).status, 0);
  const std::string tables = Tables(serial);
  EXPECT_NE(tables.find("shock,fix,series,label,year,base,shocked,difference,"), std::string::npos);
  EXPECT_EQ(Tables(wide), tables);

  // Done folders are skipped; the same folders for other shocks are refused.
  r = Shock(serial, kShocks);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 complete (3 already were), 0 failed"), std::string::npos) << r.out;
  r = Shock(serial, {kShocks[1], kShocks[0]});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("shock 1 (pce 3 m 2025 1.01) failed: " + serial +
                       "/shock-001 was made from other inputs"),
            std::string::npos)
      << r.err;

  const char* parallel = "/usr/bin/parallel";
  if (access(parallel, X_OK) != 0) SKIP_OUTSIDE_CI("GNU parallel is not installed");
  const std::string jobs = dir_ + "/jobs.txt", remote = dir_ + "/out 'quoted' $HOME";
  r = Shock(remote, kShocks, {"--emit-jobs", jobs});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(remote));  // nothing runs yet
  KivoRun run;
  run.args = {"--will-cite", "-j", "3", "-a", jobs};
  KivoResult done = RunProgram(parallel, dir_, run);
  ASSERT_EQ(done.status, 0) << done.out << done.err;
  EXPECT_EQ(Tables(remote), tables);
}

TEST_F(ShockRuns, ShocksThatCannotRunAreRefusedBeforeAnyRun) {
  const struct {
    std::string shock;
    std::string message;
  } cases[] = {
      {"invtot c 2025", "shock 1:1:10: the years 2025 need 1 value, one per year; 0 given"},
      {"pce 3 m 2025 1 2", "shock 1:1:9: the years 2025 need 1 value, one per year; 2 given"},
      {"nothing c 2025 1", "hist.bnk has no series nothing"},
      {"nothing 3 c 2025 1", "hist.vam has no column vector named nothing"},
      {"pce 9 c 2025 1", "pce has the sectors 1 to 8"},
      {"pce 3 c 2040 1", "hist.vam holds the years 2010-2035"},
      {"invtot c 2036 1", "the macro fix bank holds the years 2010-2035"},
      {"pce nogroup c 2025 1", "the group nogroup is not defined in the run folder's groups.bin"},
  };
  for (const auto& c : cases) {
    DataToolResult r = Shock(dir_ + "/out", {c.shock});
    EXPECT_EQ(r.status, 2) << c.shock;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.shock << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/out"));
}

}  // namespace
