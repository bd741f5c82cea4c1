// kivo-data results, report and compare on sample runs: the table after a run,
// the HTML report, the comparison of a base and an alternative run, and the
// pages as headless Chromium draws them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

#include "images/bank_image.h"
#include "images/vam_writer.h"
#include "images/vesk_writer.h"
#include "support/chromium.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"
#include "support/workbook_dump.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The line of `text` that starts with `start`.
std::string LineStarting(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A page stands alone: nothing is fetched from elsewhere and nothing runs.
void ExpectSelfContained(const std::string& html) {
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  for (const char* outside : {"<script", "<link", "@import", "url(", "src=", "https:"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  // The only address is the SVG namespace, which names and fetches nothing.
  EXPECT_EQ(Count(html, "http:"), Count(html, "xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_NE(html.find("</html>"), std::string::npos);
}

// The sample run (base) and the same run with government purchases 10 %
// higher from 2020 (alternative), each in its own folder, run once.
class SampleRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dirs_ = new std::vector<std::string>{MakeTempDir(), MakeTempDir(), MakeTempDir()};
    std::string err;
    ASSERT_TRUE(MakeSampleFolder(Base(), &err)) << err;
    VeskBankImage bank;
    ASSERT_TRUE(ReadVeskBankImage(Base() + "/hist", &bank, &err)) << err;
    const std::vector<float>& govtot =
        bank.series[static_cast<size_t>(FindSeries(bank, "govtot"))].values;
    std::string higher = "year,govtot\n";
    for (int y = 2020; y <= 2035; ++y)
      higher += std::to_string(y) + "," + std::to_string(govtot[y - 2010] * 1.1) + "\n";
    ASSERT_TRUE(MakeSampleFolder(Alternative(), &err)) << err;
    WriteFile(Alternative(), "higher.csv", higher);
    DataToolResult imported = RunDataTool(Alternative(), {"bank", "import", "hist", "higher.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The fixed scenario of the sample, with one more fix that cannot act
    // (on a year before the forecast), run with a fix log.
    ASSERT_TRUE(MakeSampleFolder(Fixed(), &err)) << err;
    const std::string src = std::string(KIVO_SOURCE_DIR) + "/examples/";
    WriteFile(Fixed(), "fixed.cfg", ReadFileText(src + "fixed.cfg"));
    WriteFile(Fixed(), "fixed.txt", ReadFileText(src + "fixed.txt") + "ex 1 m 2012 1.5\n");
    WriteFile(Fixed(), "fixedmacro.txt", ReadFileText(src + "fixedmacro.txt"));
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"fixbank", "compile", "fixed.txt", "hist.vam"},
          {"macrofix", "compile", "fixedmacro.txt", "--base-year", "2010", "--periods", "26",
           "--output", "fixedmacro"}}) {
      DataToolResult compiled = RunDataTool(Fixed(), step);
      ASSERT_EQ(compiled.status, 0) << compiled.err;
    }
    for (const std::string& dir : *dirs_) {
      KivoRun run;
      run.args = {"kivo.cfg"};
      if (dir == Fixed()) run.args = {"fixed.cfg", "--fix-log", "fixlog.csv"};
      KivoResult r = RunKivo(dir, run);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
  }
  static void TearDownTestSuite() {
    for (const std::string& d : *dirs_) RemoveTree(d);
    delete dirs_;
  }
  static const std::string& Base() { return (*dirs_)[0]; }
  static const std::string& Alternative() { return (*dirs_)[1]; }
  static const std::string& Fixed() { return (*dirs_)[2]; }
  static DataToolResult Run(const std::vector<std::string>& args) {
    return RunDataTool(Base(), args);
  }
  static std::vector<std::string>* dirs_;
};
std::vector<std::string>* SampleRuns::dirs_ = nullptr;

TEST_F(SampleRuns, ResultsTableShowsGdpWithItsComponentsAndMarksTheForecast) {
  DataToolResult r = Run({"results", ".", "--decimals", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("year                    GDP  consumption  investment  government  "
                       "exports  imports  GDP growth %  total output\n"),
            std::string::npos)
      << r.out;
  struct Case {
    const char* year;
    const char* mark;
  } cases[] = {{"2010", "data"},
               {"2018", "data"},
               {"2019", "forecast year"},
               {"2020", "forecast"},
               {"2035", "forecast"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    std::string line = LineStarting(r.out, c.year);
    ASSERT_NE(line, "");
    EXPECT_EQ(line.substr(6, std::string(c.mark).size() + 1), std::string(c.mark) + " ");
    // GDP = consumption + investment + government + exports - imports, to
    // the rounding of the shown decimals.
    std::vector<std::string> w = Words(line.substr(6 + std::string(c.mark).size()));
    ASSERT_EQ(w.size(), 8u) << line;
    double gdp = std::stod(w[0]);
    double sum =
        std::stod(w[1]) + std::stod(w[2]) + std::stod(w[3]) + std::stod(w[4]) - std::stod(w[5]);
    EXPECT_NEAR(gdp, sum, 0.3) << line;
  }
  // Growth: 2011 on 2010.
  std::vector<std::string> y2010 = Words(LineStarting(r.out, "2010"));
  std::vector<std::string> y2011 = Words(LineStarting(r.out, "2011"));
  EXPECT_EQ(y2010[8], "-");
  EXPECT_NEAR(std::stod(y2011[8]), (std::stod(y2011[2]) / std::stod(y2010[2]) - 1) * 100, 0.06);
}

TEST_F(SampleRuns, ReportIsOnePageOfChartsAndTablesThatLeavesTheRunAlone) {
  const std::string vam = ReadFileText(Base() + "/hist.vam");
  const std::string bank = ReadFileText(Base() + "/hist.bnk");
  DataToolResult r = Run({"report", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "./report.html\n");
  const std::string html = ReadFileText(Base() + "/report.html");
  ExpectSelfContained(html);
  EXPECT_NE(html.find("<h1>Kivo sample economy, eight sectors</h1>"), std::string::npos);
  EXPECT_NE(html.find("<td>VAM file</td><td>hist.vam</td>"), std::string::npos);
  // GDP and 5 components, disposable income and 4 saving balances, the
  // capital stock, and 8 sectors for each of output, consumption, imports and
  // prices; each chart marks the one year that is both the last data year and
  // the forecast year.
  EXPECT_EQ(Count(html, "<svg "), 7);
  EXPECT_EQ(Count(html, "<a href=\"#"), 1 + 7);  // the contents: the fixes, each chart
  EXPECT_EQ(Count(html, "<path class=\"series\""), 6 + 5 + 1 + 4 * 8);
  EXPECT_EQ(Count(html, "<line class=\"mark\""), 7);
  EXPECT_EQ(Count(html, ">last data and forecast year 2019</text>"), 7);
  for (const char* label :
       {">consumption</text>", ">rest-of-world saving</text>", ">capital stock</text>",
        ">manufacturing</text>", "Wholesale and retail trade"})
    EXPECT_NE(html.find(label), std::string::npos) << label;
  // Each macro table marks the forecast year's row in words.
  EXPECT_EQ(Count(html, "<tr class=\"forecast\"><td>2019</td><td>last data, forecast year</td>"),
            3);
  EXPECT_EQ(ReadFileText(Base() + "/hist.vam"), vam);
  EXPECT_EQ(ReadFileText(Base() + "/hist.bnk"), bank);

  r = Run({"report", ".", "-o", "elsewhere.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileText(Base() + "/elsewhere.html"), html);
  // A page never takes the place of a file that is not one.
  const std::string config = ReadFileText(Base() + "/kivo.cfg");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"report", ".", "-o", "hist.vam"},
       "hist.vam is there and is not an HTML page; it is left as it is: give a new file to -o"},
      {{"compare", ".", ".", "--html", "kivo.cfg"},
       "kivo.cfg is there and is not an HTML page; it is left as it is: give a new file to "
       "--html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileText(Base() + "/hist.vam"), vam);
  EXPECT_EQ(ReadFileText(Base() + "/kivo.cfg"), config);
  // An earlier page is replaced.
  EXPECT_EQ(Run({"report", ".", "-o", "elsewhere.html"}).status, 0);
}

TEST_F(SampleRuns, ComparisonShowsWhatMovedAndByHowMuch) {
  DataToolResult r = Run({"compare", Base(), Alternative()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Government purchases are 10 % higher from 2020; exports did not move;
  // GDP rose.
  std::vector<std::string> gov = Words(LineStarting(r.out, "government  "));
  ASSERT_EQ(gov.size(), 8u) << r.out;
  EXPECT_EQ(gov[4], "10.00");
  std::vector<std::string> ex = Words(LineStarting(r.out, "exports  "));
  ASSERT_EQ(ex.size(), 8u);
  EXPECT_EQ(ex[3], "0.0");
  EXPECT_EQ(ex[6], "-");
  std::vector<std::string> gdp = Words(LineStarting(r.out, "GDP  "));
  EXPECT_GT(std::stod(gdp[3]), 0);
  EXPECT_NE(r.out.find("Output by sector in 2035, largest percent differences first:"),
            std::string::npos);

  // A run compared with itself: no differences anywhere.
  r = Run({"compare", Base(), Base(), "--csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "variable,label,year,base,alternative,difference,percent difference,cumulative "
            "difference\r\n");
  // 12 macro lines and 4 vectors of 8 sectors over 26 years.
  EXPECT_EQ(Count(r.out, "\n"), 1 + (12 + 32) * 26);
  EXPECT_EQ(Count(r.out, ",0,0,0\r\n") + Count(r.out, ",0,,0\r\n"), (12 + 32) * 26);

  r = Run({"compare", Base(), Alternative(), "--csv"});
  std::vector<std::string> line;
  std::istringstream fields(LineStarting(r.out, "gov:sum,government,2035,"));
  for (std::string f; std::getline(fields, f, ',');) line.push_back(f);
  ASSERT_EQ(line.size(), 8u) << r.out.substr(0, 500);
  EXPECT_NEAR(std::stod(line[6]), 10.0, 0.01);
  EXPECT_NEAR(std::stod(line[4]) - std::stod(line[3]), std::stod(line[5]), 0.01);
}

TEST_F(SampleRuns, ComparisonPageOverlaysTheRunsAndChartsThePercentDifferences) {
  DataToolResult r = Run({"compare", Base(), Alternative(), "--html", "c.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = ReadFileText(Base() + "/c.html");
  ExpectSelfContained(html);
  // Per macro line an overlay of base and alternative; per macro group and
  // per sector vector a chart of percent differences.
  EXPECT_EQ(Count(html, "<svg "), 12 + 3 + 4);
  EXPECT_EQ(Count(html, "<path class=\"series\""), 12 * 2 + 12 + 4 * 8);
  EXPECT_EQ(Count(html, ">alternative</text>"), 12);
}

// The workbooks hold the numbers of the CSV, as numbers, with a native chart
// for each chart of the page; they replace only an earlier workbook.
TEST_F(SampleRuns, WorkbooksHoldTheCsvsNumbersWithAChartForEachOfThePage) {
  if (!HaveWorkbookReader()) SKIP_OUTSIDE_CI("no python3-openpyxl");
  DataToolResult r = Run({"results", ".", "--csv", "r.csv", "--xlsx", "r.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Run({"results", "."}).out);  // the table as before
  const std::string csv = ReadFileText(Base() + "/r.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
            "year,kind,GDP,consumption,investment,government,exports,imports,GDP growth "
            "%,total output\r\n");
  EXPECT_EQ(Count(csv, "\n"), 1 + 26);
  DumpedWorkbook book;
  std::string err;
  ASSERT_TRUE(ReadWorkbook(Base() + "/r.xlsx", &book, &err)) << err;
  EXPECT_TRUE(book.marked);
  ASSERT_EQ(book.sheets.size(), 1u);
  ExpectSheetHoldsCsv(book.sheets[0], 2, csv);
  EXPECT_EQ(book.sheets[0].freeze, "B4");
  EXPECT_EQ(book.sheets[0].rows[3][2].substr(0, 2), "n:");
  ASSERT_EQ(book.ChartCount(), 1u);
  EXPECT_EQ(book.sheets[0].charts[0].series.size(), 6u);  // GDP and its five components

  r = Run({"compare", Base(), Alternative(), "--html", "c.html", "--xlsx", "c.xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string compared = Run({"compare", Base(), Alternative(), "--csv"}).out;
  DumpedWorkbook c;
  ASSERT_TRUE(ReadWorkbook(Base() + "/c.xlsx", &c, &err)) << err;
  const DumpedSheet* all = c.Sheet("All variables");
  ASSERT_NE(all, nullptr);
  ExpectSheetHoldsCsv(*all, 0, compared);
  EXPECT_EQ(c.ChartCount(), static_cast<size_t>(Count(ReadFileText(Base() + "/c.html"), "<svg ")));
  const DumpedSheet* moved = c.Sheet("What moved");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->rows[moved->rows.size() - 12][0], "s:GDP");
  const DumpedSheet* gdp = c.Sheet("GDP and its components");
  ASSERT_NE(gdp, nullptr);
  ASSERT_EQ(gdp->charts.size(), 1u + 6);  // the percent differences, then each line
  EXPECT_EQ(gdp->charts[0].series.size(), 6u);
  EXPECT_EQ(gdp->charts[1].series[0].name, "'GDP and its components'!$C$2");
  EXPECT_NE(c.Sheet("Output by sector % by year"), nullptr);
  const DumpedSheet* fixes = c.Sheet("Fixes in force");
  ASSERT_NE(fixes, nullptr);
  EXPECT_EQ(fixes->rows[0][0], "s:Fixes: neither run has any.");

  const std::string config = ReadFileText(Base() + "/kivo.cfg");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"results", ".", "--xlsx", "kivo.cfg"},
       "kivo.cfg is there and is not a workbook written by kivo-data; it is left as it is: give "
       "a new file to --xlsx"},
      {{"compare", ".", ".", "--xlsx", "r.csv"}, "r.csv is there and is not a workbook"},
      {{"results", ".", "--csv", "kivo.cfg"},
       "kivo.cfg is there and is not a CSV table of results; it is left as it is"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.err);
    r = Run(k.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileText(Base() + "/kivo.cfg"), config);
  EXPECT_EQ(ReadFileText(Base() + "/r.csv"), csv);
  // Earlier outputs are replaced, a workbook also by another command's.
  EXPECT_EQ(Run({"results", ".", "--csv", "r.csv", "--xlsx", "c.xlsx"}).status, 0);
}

// The fixes in force as their listings give them, marked from the fix log
// when the run kept one; the comparison names those that differ.
TEST_F(SampleRuns, PagesShowTheFixesInForceAndWhetherTheyActed) {
  DataToolResult listed = RunDataTool(Fixed(), {"fixbank", "list", "fixed.fin", "hist.vam"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string services = LineStarting(listed.out, "pce 8 m 2025-2030");
  ASSERT_NE(services, "") << listed.out;
  DataToolResult r = RunDataTool(Fixed(), {"report", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = ReadFileText(Fixed() + "/report.html");
  const size_t fixes = html.find("<h2 id=\"fixes\">Fixes in force</h2>");
  ASSERT_NE(fixes, std::string::npos);
  EXPECT_LT(fixes, html.find("<h2 id=\"macro1\">"));
  struct Case {
    std::string row;
  } cases[] = {
      {"<td>vector</td><td>1</td><td>" + services + "</td><td>acted in 2025-2030</td>"},
      {"<td>vector</td><td>3</td><td>im 2 m 2025-2035 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 "
       "0.8</td><td>acted in 2025-2035</td>"},
      {"<td>vector</td><td>4</td><td>ex 1 m 2012 1.5</td><td>did not act</td>"},
      {"<td>macro</td><td>1</td><td>invtot m 2025-2030 1.05 1.05 1.05 1.05 1.05 1.05</td><td>acted "
       "in 2025-2030</td>"},
  };
  for (const Case& c : cases) EXPECT_NE(html.find(c.row), std::string::npos) << c.row;
  EXPECT_NE(html.find("comes from the fix log ./fixlog.csv that the run kept"), std::string::npos);

  // Without a fix log the marks are not known; the base has no fixes at all.
  r = Run({"compare", Base(), Fixed(), "--html", "f.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string compared = ReadFileText(Base() + "/f.html");
  EXPECT_NE(compared.find("Fixes that differ: the alternative alone has vector fix 1: " + services +
                          "; vector fix 2: pce goods c 2025-2030"),
            std::string::npos);
  EXPECT_NE(compared.find("; macro fix 1: invtot m 2025-2030 1.05 1.05 1.05 1.05 1.05 1.05; the "
                          "base alone has none."),
            std::string::npos);
  EXPECT_NE(compared.find("fixes.fin, which holds none"), std::string::npos);
  r = Run({"compare", Base(), Fixed()});
  EXPECT_NE(r.out.find("\nFixes that differ:\n  alternative only: vector fix 1: " + services +
                       "\n  alternative only: vector fix 2: pce goods c"),
            std::string::npos)
      << r.out.substr(0, 800);
  EXPECT_NE(r.out.find("\n  alternative only: macro fix 1: invtot m 2025-2030"), std::string::npos);
  EXPECT_EQ(Count(compared, "<td>acted in "), 4);
  r = Run({"compare", Base(), Alternative(), "--html", "g.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFileText(Base() + "/g.html").find("Fixes: neither run has any."),
            std::string::npos);
  WriteFile(Fixed(), "kivo-run.json",
            std::regex_replace(ReadFileText(Fixed() + "/kivo-run.json"),
                               std::regex("\"--fix-log\", \"fixlog.csv\""), ""));
  ASSERT_EQ(RunDataTool(Fixed(), {"report", "."}).status, 0);
  const std::string unknown = ReadFileText(Fixed() + "/report.html");
  EXPECT_NE(unknown.find("Whether each fix acted is not known: the run kept no fix log"),
            std::string::npos);
  EXPECT_EQ(Count(unknown, "<td>not known</td>"), 5);
}

TEST_F(SampleRuns, MistakesAreNamedWithWhatToDo) {
  WriteFile(Base(), "short.cfg", "Run title; x\nFirst year; 2010\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"report"}, 2, "kivo-data report: missing arguments"},
      {{"compare", "."}, 2, "kivo-data compare: missing arguments"},
      {{"compare", ".", ".", "--csv", "--html", "x.html"}, 2, "give --csv or --html, not both"},
      {{"report", "nowhere"},
       1,
       "cannot open nowhere/kivo.cfg: No such file or directory; give the run folder"},
      {{"results", ".", "--config", "short.cfg"},
       1,
       "./short.cfg:3:1: the configuration ends here; it needs sixteen lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    DataToolResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// The configuration of a large run from 2010 to `last`, forecast from 2019.
std::string LargeRunConfig(const char* last) {
  std::vector<std::string> config = DefaultConfigValues();
  config[0] = "Large economy";
  config[1] = "2010";
  config[2] = last;
  config[3] = "2019";
  config[8] = "big.vam";
  config[9] = "big";
  return ConfigText(config);
}

// A run folder of `sectors` sectors made with the writers (the model itself
// runs 8): the vectors the report charts and the macro series, over 2010-2035
// with the forecast from 2019. The largest sectors are those with k % 37 == 36
// (36, 73, ...), except in consumption: k * 11 % 43 == 42 (39, 82, ...).
void WriteLargeRun(const std::string& dir, int sectors) {
  VamLayout layout;
  layout.firstYear = 2010;
  layout.lastYear = 2035;
  layout.title = "Large economy";
  for (const char* name : {"out", "pce", "gov", "inv", "ex", "im", "fd", "prices"}) {
    VamEntrySpec e;
    e.name = name;
    e.rows = static_cast<int16_t>(sectors);
    layout.entries.push_back(e);
  }
  std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy());
  for (int y = 0; y < layout.years(); ++y)
    for (size_t e = 0; e < layout.entries.size(); ++e)
      for (int k = 1; k <= sectors; ++k)
        records[layout.valueIndex(static_cast<int>(e), y, k)] =
            e == 7   ? 1.0f + 0.001f * y
            : e == 1 ? (1 + k * 11 % 43) * (1 + 0.02f * y)  // consumption: its own order
                     : (1 + k % 37) * (1 + 0.02f * y) * (e + 1);
  std::string err;
  ASSERT_TRUE(WriteVamFile(dir + "/big.vam", layout, records, &err)) << err;
  VeskBankImage bank;
  bank.baseYear = 2010;
  bank.periods = 26;
  for (const char* name : {"pdisinc", "psav", "gsav", "bsav", "RoWsav", "capstk"}) {
    VeskSeriesImage s;
    s.name = name;
    for (int y = 0; y < 26; ++y) s.values.push_back(100 + y);
    bank.series.push_back(s);
  }
  ASSERT_TRUE(WriteVeskBank(dir + "/big", bank, &err)) << err;
  WriteFile(dir, "kivo.cfg", LargeRunConfig("2035"));
  std::string titles;
  for (int k = 1; k <= sectors; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%-17se  Industry number %d\n",
                  ("ind" + std::to_string(k)).c_str(), k);
    titles += line;
  }
  WriteFile(dir, "sectors.ttl", titles);
  WriteFile(dir, "lastdata", "out 2018\n");
}

class LargeRun : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir_); }
  std::string dir_;
};

TEST_F(LargeRun, SectorChartsShowTheLargestSectorsAndTheTablesAllOfThem) {
  WriteLargeRun(dir_, 400);
  DataToolResult r = RunDataTool(dir_, {"report", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = ReadFileText(dir_ + "/report.html");
  EXPECT_EQ(Count(html, "the chart shows the 8 largest of 400 sectors, the table lists them all"),
            3);
  EXPECT_EQ(Count(html, "the chart shows the 8 highest of 400 sectors"), 1);
  EXPECT_EQ(Count(html, "<path class=\"series\""), 6 + 5 + 1 + 4 * 8);
  // Every sector has a table row in each of the four vectors.
  EXPECT_EQ(Count(html, "<td>Industry number "), 4 * 400);
  // Each vector's sectors by its own values: consumption's largest sector is
  // charted first and heads its table, output's is not among them.
  const size_t pce = html.find("<h2 id=\"pce\">"), im = html.find("<h2 id=\"im\">");
  ASSERT_LT(pce, im);
  const std::string consumption = html.substr(pce, im - pce);
  EXPECT_NE(consumption.find("Sectors in order of their consumption in 2035, largest first"),
            std::string::npos);
  EXPECT_NE(consumption.find(">ind39</text>"), std::string::npos);
  EXPECT_EQ(consumption.find(">ind36</text>"), std::string::npos);
  EXPECT_LT(consumption.find("<td>Industry number 39</td>"),
            consumption.find("<td>Industry number 82</td>"));
  EXPECT_LT(consumption.find("<td>Industry number 82</td>"),
            consumption.find("<td>Industry number 36</td>"));
  EXPECT_NE(html.substr(0, pce).find(">ind36</text>"), std::string::npos);
  // The last data year and the forecast year are marked apart.
  EXPECT_EQ(Count(html, ">last data 2018</text>"), 7);
  EXPECT_EQ(Count(html, ">forecast 2019</text>"), 7);
  EXPECT_LT(html.size(), 2u << 20);
}

}  // namespace

namespace {

TEST_F(LargeRun, RunsOfOtherSectorsOrYearsAreNotCompared) {
  for (const char* sub : {"/a", "/b"}) ASSERT_EQ(mkdir((dir_ + sub).c_str(), 0755), 0);
  WriteLargeRun(dir_ + "/a", 400);
  WriteLargeRun(dir_ + "/b", 8);
  DataToolResult r = RunDataTool(dir_, {"compare", "a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a/big.vam has 400 elements of out but b/big.vam 8; compare runs of the "
                       "same model"),
            std::string::npos)
      << r.err;
  WriteFile(dir_ + "/b", "kivo.cfg", LargeRunConfig("2030"));
  r = RunDataTool(dir_, {"compare", "a", "b", "--csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the runs cover different years: a/kivo.cfg 2010-2035, b/kivo.cfg "
                       "2010-2030; compare runs over the same years"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace

namespace {

// Headless Chromium draws the pages, that of 400 sectors too: the screenshot
// is not blank, and the page it loaded holds every series path and axis label
// the file holds. (How fast the pages load is measured, not tested here.)
// A folder read without --config is read with the configuration it last ran,
// as its run record names it: a scenario's own title and settings. A folder
// without a record is said to hold no run.
class LastRunFolder : public SampleFolderTest {};

TEST_F(LastRunFolder, ResultsReadTheConfigurationTheFolderLastRan) {
  std::string other = File("kivo.cfg");
  const std::string title = "Kivo sample economy, eight sectors";
  other.replace(other.find(title), title.size(), "Other scenario");
  WriteFile(dir_, "other.cfg", other);
  auto firstLine = [&](const std::vector<std::string>& args) {
    DataToolResult r = RunDataTool(dir_, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  };
  EXPECT_EQ(firstLine({"results", "."}).rfind(title + ", 2010-2035", 0), 0u) << "before a run";
  EXPECT_EQ(RunDataTool(dir_, {"results", "."}).err,
            "kivo-data: note: no kivo-run.json beside ./kivo.cfg: kivo has not completed a run "
            "there, so the forecast years hold what the stores held before any run\n");
  KivoRun run;
  run.args = {"other.cfg"};
  ASSERT_EQ(RunKivo(dir_, run).status, 0);
  EXPECT_EQ(firstLine({"results", "."}).rfind("Other scenario, 2010-2035", 0), 0u);
  EXPECT_EQ(RunDataTool(dir_, {"results", "."}).err, "");
  EXPECT_EQ(firstLine({"results", ".", "--config", "kivo.cfg"}).rfind(title, 0), 0u);
  EXPECT_EQ(firstLine({"compare", ".", "."}), "Base: " + dir_ + " (Other scenario)");
  ASSERT_EQ(RunDataTool(dir_, {"report", "."}).status, 0);
  EXPECT_NE(File("report.html").find("Other scenario"), std::string::npos);
  // A record naming a configuration that is not there leaves kivo.cfg.
  std::remove((dir_ + "/other.cfg").c_str());
  EXPECT_EQ(firstLine({"results", "."}).rfind(title, 0), 0u);
}

// The cells of each row of the first table after `from` in `html`.
std::vector<std::vector<std::string>> TableRows(const std::string& html, size_t from) {
  std::vector<std::vector<std::string>> rows;
  const size_t end = html.find("</table>", from);
  for (size_t tr = html.find("<tr", from); tr < end; tr = html.find("<tr", tr + 1)) {
    std::vector<std::string> cells;
    const size_t close = html.find("</tr>", tr);
    for (size_t td = html.find("<td", tr); td < close; td = html.find("<td", td + 1)) {
      size_t start = html.find('>', td) + 1;
      // Past a colour key inside the cell.
      if (html.compare(start, 5, "<span") == 0) start = html.find("</span>", start) + 7;
      cells.push_back(html.substr(start, html.find("</td>", start) - start));
    }
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

// The texts of the value-axis ticks of each chart, chart by chart.
std::vector<std::vector<std::string>> ValueTicks(const std::string& html) {
  std::vector<std::vector<std::string>> charts;
  for (size_t svg = html.find("<svg"); svg != std::string::npos; svg = html.find("<svg", svg + 1)) {
    const size_t end = html.find("</svg>", svg);
    std::vector<std::string> ticks;
    const std::string anchor = "text-anchor=\"end\">";
    for (size_t at = html.find(anchor, svg); at < end; at = html.find(anchor, at + 1))
      ticks.push_back(html.substr(at + anchor.size(), html.find('<', at) - at - anchor.size()));
    charts.push_back(ticks);
  }
  return charts;
}

// The sectors of each sector section of a report as Chromium lays it out:
// in order of the section's own values in the last year (the table's
// second last column), largest first, and charted in that order.
void ExpectSectorsInOrderOfTheirValues(const std::string& dom) {
  int sections = 0;
  for (const char* id : {"out", "pce", "im", "prices"}) {
    const size_t at = dom.find(std::string("<h2 id=\"") + id + "\">");
    if (at == std::string::npos) continue;
    ++sections;
    SCOPED_TRACE(id);
    EXPECT_NE(dom.find("first", at), std::string::npos);
    std::vector<std::vector<std::string>> rows = TableRows(dom, dom.find("<table", at));
    ASSERT_GT(rows.size(), 1u);
    for (size_t r = 1; r < rows.size(); ++r)
      EXPECT_GE(std::fabs(std::stod(rows[r - 1].end()[-2])),
                std::fabs(std::stod(rows[r].end()[-2])))
          << rows[r][0];
    // The chart's first legend entry is the table's first sector.
    const size_t legend = dom.find("<g class=\"legend\">", at);
    const size_t name = dom.find("<text", legend);
    const std::string first =
        dom.substr(dom.find('>', name) + 1, dom.find("</text>", name) - dom.find('>', name) - 1);
    EXPECT_EQ(first, rows[0][0]);
  }
  EXPECT_EQ(sections, 4);
}

TEST_F(SampleRuns, ChromiumDrawsTheReportAndTheComparison) {
  const std::string chromium = FindChromium();
  if (chromium.empty())
    SKIP_OUTSIDE_CI(
        "Chromium is not installed (looked for chromium, chromium-browser and google-chrome on "
        "PATH); .ci/run installs Debian's chromium package");
  ASSERT_EQ(Run({"report", ".", "-o", "shown.html"}).status, 0);
  ASSERT_EQ(Run({"compare", Base(), Alternative(), "--html", "compared.html"}).status, 0);
  ASSERT_EQ(RunDataTool(Fixed(), {"report", ".", "-o", Base() + "/fixed.html"}).status, 0);
  ASSERT_EQ(Run({"compare", Base(), Fixed(), "--html", "scenario.html"}).status, 0);
  WriteFile(Base(), "blank.html", "<!DOCTYPE html><html><body></body></html>");
  // A report of 400 sectors, made with the writers.
  const std::string large = Base() + "/large";
  ASSERT_EQ(mkdir(large.c_str(), 0755), 0);
  WriteLargeRun(large, 400);
  ASSERT_EQ(RunDataTool(large, {"report", ".", "-o", "../large.html"}).status, 0);
  struct Case {
    const char* page;
    int paths;
    bool report;
    int actedFixes;  // rows of fixes that acted
  } cases[] = {{"shown.html", 44, true, 0},
               {"compared.html", 68, false, 0},
               {"fixed.html", 44, true, 4},
               {"scenario.html", 68, false, 4},
               {"large.html", 44, true, 0}};
  const std::string scratch = MakeTempDir();
  const std::vector<std::string> window = {"--window-size=1000,1400", "--hide-scrollbars"};
  std::vector<std::string> shot = window;
  shot.push_back("--screenshot=" + scratch + "/blank.png");
  ASSERT_EQ(RunChromium(chromium, scratch, Base() + "/blank.html", shot).status, 0);
  struct stat blank {};
  ASSERT_EQ(stat((scratch + "/blank.png").c_str(), &blank), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string file = Base() + "/" + c.page;
    const std::string html = ReadFileText(file);
    shot = window;
    shot.push_back("--screenshot=" + scratch + "/page.png");
    shot.push_back("--dump-dom");
    ChromiumResult dom = RunChromium(chromium, scratch, file, shot);
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(Count(dom.out, "<path class=\"series\""), c.paths);
    EXPECT_EQ(Count(dom.out, "<text class=\"tick\""), Count(html, "<text class=\"tick\""));
    EXPECT_GE(Count(dom.out, "<text class=\"tick\""), 4 * Count(html, "<svg "));
    // No two value ticks of a chart read alike.
    for (const std::vector<std::string>& ticks : ValueTicks(dom.out)) {
      ASSERT_GE(ticks.size(), 2u);
      for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NE(ticks[i], ticks[i - 1]);
    }
    if (c.report) ExpectSectorsInOrderOfTheirValues(dom.out);
    // The fixes in force, after the configuration and before the charts.
    const size_t fixes = dom.out.find("<h2 id=\"fixes\">");
    ASSERT_NE(fixes, std::string::npos);
    EXPECT_LT(fixes, dom.out.find(c.report ? "<h2 id=\"macro1\">" : "<h2 id=\"fixes2\">"));
    EXPECT_EQ(Count(dom.out, "<td>acted in "), c.actedFixes);
    // Nothing is shown in a box of its own height that would hide rows.
    EXPECT_EQ(dom.out.find("max-height"), std::string::npos);
    struct stat page {};
    ASSERT_EQ(stat((scratch + "/page.png").c_str(), &page), 0);
    // Charts and tables compress far worse than an empty white page.
    EXPECT_GT(page.st_size, 10 * blank.st_size) << page.st_size << " vs " << blank.st_size;
  }
  RemoveTree(scratch);
}

}  // namespace
