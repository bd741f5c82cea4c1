/*
 * Builds one HTML page from a run's outputs and writes it to a file. Report reads the run, checks
 * that the target may be written, gets the page from ReportHtml and commits it. ReportHtml joins
 * the parts from top to bottom: the configuration, the fixes, a section for each macro group and
 * one for each sector vector the run has. A section is a string with heading, chart and table, and
 * its id is the anchor of its heading. WithContents receives the page last, when all sections are
 * in it.
 */
#include "commands/report_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "report/html_page.h"
#include "report/run_fixes.h"
#include "report/run_results.h"
#include "report/svg_chart.h"

namespace {

// Sector charts show this many of the largest sectors; the table lists all.
constexpr size_t kChartedSectors = 8;

// The text is escaped here, so callers pass it plain. The id goes in as given and must be fit for
// an HTML attribute, as macro1 or a vector's key is.
std::string Heading(const std::string& text, const std::string& id) {
  return "<h2 id=\"" + id + "\">" + XmlEscape(text) + "</h2>\n";
}

std::string Note(const std::string& text) {
  return "<p class=\"note\">" + XmlEscape(text) + "</p>\n";
}

// What each line of the run configuration sets.
constexpr const char* kSettings[] = {
    "run title",         "first year",      "last year",       "forecast year",
    "(not used)",        "use data",        "vector fix bank", "macro fix bank",
    "VAM file",          "macro bank",      "(not used)",      "(not used)",
    "optimisation spec", "stochastic runs", "draw flag 1",     "draw coefficients"};

// The sixteen settings in two columns of eight, so that they fit at the top.
std::string Settings(const RunOutputs& run) {
  std::vector<std::vector<std::string>> rows = {
      {"line", "setting", "value", "line", "setting", "value"}};
  const size_t half = std::size(kSettings) / 2;
  for (size_t i = 0; i < half && i < run.config.values.size(); ++i) {
    std::vector<std::string> row;
    for (size_t k : {i, i + half})
      row.insert(row.end(),
                 {std::to_string(k + 1), kSettings[k], run.config.name(static_cast<int>(k) + 1)});
    rows.push_back(std::move(row));
  }
  return HtmlTable(rows, {}, 6);
}

// A macro group: its chart, then a table by year with its growth rate
// beside the first line (GDP's growth).
std::string MacroSection(const RunOutputs& run, const ResultGroup& group, const std::string& id) {
  Chart chart = RunChart(run, group.title, group.unit);
  for (const ResultLine& l : group.lines)
    chart.series.push_back({ChartSeries::Kind::kLine, l.label, l.values, {}, -1});
  std::string html = Heading(group.title, id) + SvgChart(chart);

  std::vector<std::vector<std::string>> rows(1, {"year", ""});
  for (const ResultLine& l : group.lines) rows[0].push_back(l.label);
  // The growth column belongs to the first line alone, so a group passed in must have at least one
  // line.
  rows[0].push_back(group.lines[0].label + " growth %");
  std::vector<double> growth = GrowthRates(group.lines[0].values);
  std::vector<std::string> classes;
  std::vector<int> decimals;
  // Each line gets its own number of decimals, chosen from all its values, so a column keeps the
  // same precision from year to year.
  for (const ResultLine& l : group.lines) decimals.push_back(DecimalsFor(l.values));
  for (int y = run.firstYear; y <= run.lastYear; ++y) {
    // Values are indexed by the years since firstYear: in a run from 1990, the year 2025 is
    // element 35. Each line therefore needs a value for every year up to lastYear.
    size_t i = static_cast<size_t>(y - run.firstYear);
    std::vector<std::string> row = {std::to_string(y), YearMark(run, y)};
    for (size_t l = 0; l < group.lines.size(); ++l)
      row.push_back(Cell(group.lines[l].values[i], decimals[l]));
    row.push_back(Cell(growth[i], 1));
    rows.push_back(std::move(row));
    // One class is added for each year's row and none for the header, so classes is one shorter
    // than rows.
    classes.push_back(YearClass(run, y));
  }
  return html + HtmlTable(rows, classes, 2);
}

// The percent growth a year from `from` to `to` (indexes into the values).
double AnnualGrowth(const std::vector<double>& v, size_t from, size_t to) {
  // The tests are written as !(x > 0) so that a NaN is turned away together with zero and negative
  // values, for which a growth rate has no meaning.
  if (to <= from || !(v[from] > 0) || !(v[to] > 0)) return NAN;
  // The yearly rate that compounds to the whole change: from 100 to 121 in two years, 1.21 to the
  // power 1/2 is 1.1, which gives 10 per cent.
  return (std::pow(v[to] / v[from], 1.0 / static_cast<double>(to - from)) - 1) * 100;
}

// A sector vector: the sectors in order of the vector's own values in the
// last year, the first of them charted, every sector in the table with its
// values in the first, last-data, forecast and last years and its growth over
// the forecast.
std::string SectorSection(const RunOutputs& run, const SectorVector& vector,
                          const std::string& id) {
  const int n = run.VectorLength(vector.key);
  std::vector<int> order = ElementsBySize(run, vector.key, vector.key);
  // Sectors are numbered from 1, so there is one element more than sectors; element 0 stays empty
  // and sector k is found at values[k].
  std::vector<std::vector<double>> values(static_cast<size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) values[static_cast<size_t>(k)] = run.Element(vector.key, k);

  const size_t charted = std::min(order.size(), kChartedSectors);
  Chart chart = RunChart(run, vector.title, vector.unit);
  for (size_t i = 0; i < charted; ++i) {
    int k = order[i];
    chart.series.push_back({ChartSeries::Kind::kLine,
                            run.ElementName(n, k),
                            values[static_cast<size_t>(k)],
                            {},
                            static_cast<int>(i)});
  }
  std::string html = Heading(std::string(vector.title) + " (" + vector.key + ")", id);
  const std::string most = std::string(vector.key) == "prices" ? "highest" : "largest";
  std::string note = "Sectors in order of their " + std::string(vector.what) + " in " +
                     std::to_string(run.lastYear) + ", " + most + " first";
  if (charted < order.size())
    note += "; the chart shows the " + std::to_string(charted) + " " + most + " of " +
            std::to_string(n) + " sectors, the table lists them all";
  html += Note(note + ".");
  html += SvgChart(chart);

  std::vector<int> years = {run.firstYear};
  // Only a year later than the one before it is taken, which drops duplicates and years outside
  // the run. A run of 1990-2030 with last data year 2022 and forecast year 2023 shows 1990, 2022,
  // 2023 and 2030; one of 2023-2030 shows just 2023 and 2030.
  for (int y : {run.lastDataYear, run.forecastYear, run.lastYear})
    if (y > years.back() && y <= run.lastYear) years.push_back(y);
  // Growth is counted from the year before the forecast, 2022 for a forecast from 2023. A run that
  // itself starts in 2023 uses 2023, since an earlier base would give an index below zero.
  const int base = std::max(run.firstYear, run.forecastYear - 1);
  std::vector<std::vector<std::string>> rows(1, {"sector", "#", "title"});
  for (int y : years) {
    std::string mark = YearMark(run, y);
    rows[0].push_back(std::to_string(y) + (mark.empty() ? "" : " (" + mark + ")"));
  }
  rows[0].push_back("% a year " + std::to_string(base) + "-" + std::to_string(run.lastYear));
  std::vector<int> keys;
  std::vector<double> all;
  // The whole table shares one number of decimals, chosen from all sectors and all years,
  // including years that get no column.
  for (int k : order)
    for (double v : values[static_cast<size_t>(k)]) all.push_back(v);
  const int decimals = DecimalsFor(all);
  for (size_t i = 0; i < order.size(); ++i) {
    int k = order[i];
    const std::vector<double>& v = values[static_cast<size_t>(k)];
    // run.sectors describes this vector only when both have the same length; otherwise the title
    // stays empty. Its elements count from 0, hence k - 1.
    std::string title = static_cast<int>(run.sectors.size()) == n
                            ? run.sectors[static_cast<size_t>(k - 1)].title
                            : "";
    std::vector<std::string> row = {run.ElementName(n, k), std::to_string(k), title};
    for (int y : years) row.push_back(Cell(v[static_cast<size_t>(y - run.firstYear)], decimals));
    row.push_back(
        Cell(AnnualGrowth(v, static_cast<size_t>(base - run.firstYear), v.size() - 1), 2));
    rows.push_back(std::move(row));
    // The key is the number the sector's line was given in the chart, which ties row and line
    // together; -1 marks a sector without a line. With 20 sectors the first eight rows get 0 to 7
    // and the other twelve -1.
    keys.push_back(i < charted ? static_cast<int>(i) : -1);
  }
  return html + HtmlTable(rows, {}, 3, keys);
}

int Report(const Invocation& inv) {
  RunOutputs run;
  std::string err;
  if (!ReadRunOutputs(inv.args[0], inv.get("config", LastRunConfig(inv.args[0])), &run, &err))
    return Failure(err);
  const std::string output = inv.get("output", run.dir + "/report.html");
  // A refusal comes here, before the page is built and anything is written.
  if (!MayWritePage(output, "-o", &err)) return Failure(err);
  PendingFiles files;
  std::string html = ReportHtml(run);
  files.Add(output, std::vector<uint8_t>(html.begin(), html.end()));
  if (int status = CommitFiles(&files); status != kOk) return status;
  std::printf("%s\n", output.c_str());
  return kOk;
}

}  // namespace

std::string ReportHtml(const RunOutputs& run) {
  std::string html = HtmlPageStart("Kivo run: " + run.title);
  // Text joined to the page directly has to be escaped on the spot; Heading and Note escape their
  // own.
  html += "<h1>" + XmlEscape(run.title) + "</h1>\n";
  html +=
      Note("Run folder " + run.where + ": years " + std::to_string(run.firstYear) + "-" +
           std::to_string(run.lastYear) + ", last data year " + std::to_string(run.lastDataYear) +
           ", forecast year " + std::to_string(run.forecastYear) +
           ". Before the forecast year the stored data stand; the shaded part of each "
           "chart is the forecast.");
  html += "<details open><summary>Configuration (" + XmlEscape(run.configPath) + ")</summary>\n" +
          Settings(run) + "</details>\n";
  html += FixesSection(ReadRunFixes(run), "Fixes in force", "fixes");
  std::vector<ResultGroup> groups = MacroGroups(run);
  for (size_t g = 0; g < groups.size(); ++g)
    html += MacroSection(run, groups[g], "macro" + std::to_string(g + 1));
  // A vector of length 0 gets no section, so the page's sections vary with the run.
  for (const SectorVector& v : SectorVectors())
    if (run.VectorLength(v.key) > 0) html += SectorSection(run, v, v.key);
  return WithContents(html + HtmlPageEnd());
}

const Command& ReportCommand() {
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid. Report reads args[0] without a test of its own and depends on the argument being there.
  static const Command command = {
      "report",
      "",
      "RUNDIR [--config FILE] [-o FILE]",
      "Write an HTML page of the results of the run in RUNDIR.",
      "\nThe page (RUNDIR/report.html unless -o (--output) names another file) holds\n"
      "charts and tables of GDP and its components, disposable income and saving,\n"
      "the capital stock, and output, consumption, imports and prices by sector,\n"
      "with the last data year and the forecast year marked. It needs nothing\n"
      "else to open. The run configuration is the one RUNDIR's kivo-run.json names\n"
      "(else kivo.cfg) unless --config names another; the run's files are only read.\n",
      {{"config", true}, {"output", true, 'o'}},
      1,
      1,
      Report};
  return command;
}
