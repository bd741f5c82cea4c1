/*
 * Gathers a run's GDP accounts in one table and renders it as text on standard output and, on
 * request, as CSV and as a workbook. Results reads the run, checks the options and the target
 * files, and fills a ResultsTable once. The functions that render it only read it, so the outputs
 * share their numbers and differ in precision alone. Files are committed before the text is
 * printed, so a failed commit ends the command without a table.
 */
#include "commands/results_command.h"

#include <cmath>
#include <cstdio>

#include "formats/csv.h"
#include "formats/file_util.h"
#include "report/run_results.h"
#include "report/text_table.h"
#include "report/xlsx_workbook.h"

namespace {

// What a year is to the model: before the forecast year the data stand, in
// it the consumption and import equations start, after it the income
// accounts and the investment equation run as well.
const char* YearKind(const RunOutputs& run, int year) {
  // With 2023 as the forecast year, 2022 is data, 2023 the forecast year and 2024 forecast. The
  // results are string literals, so the bare pointers kept in ResultsTable::kinds stay valid.
  if (year < run.forecastYear) return "data";
  if (year == run.forecastYear) return "forecast year";
  return "forecast";
}

// The results table: by year its kind, GDP and its components, GDP's growth
// and total output.
struct ResultsTable {
  std::vector<std::string> header;  // from the first value column on
  std::vector<int> years;
  std::vector<const char*> kinds;
  std::vector<std::vector<double>> values;  // values[column][year]
  std::vector<bool> growth;                 // whether a column is a growth rate
};

// Keeps parallel vectors in step: header, values and growth get one entry for each column, years
// and kinds one for each year. A new column must be added to all three of the first group.
ResultsTable Table(const RunOutputs& run, const ResultGroup& gdp) {
  ResultsTable t;
  for (const ResultLine& l : gdp.lines) {
    t.header.push_back(l.label);
    t.values.push_back(l.values);
    t.growth.push_back(false);
  }
  t.header.push_back("GDP growth %");
  // The first line has to be GDP itself, and gdp.lines must not be empty; Results makes sure of
  // the latter before it calls.
  t.values.push_back(GrowthRates(gdp.lines[0].values));
  t.growth.push_back(true);
  std::vector<double> output = run.Sum("out");
  // An empty sum leaves the column out, so the number of columns varies with the run and must be
  // taken from the table.
  if (!output.empty()) {
    t.header.push_back("total output");
    t.values.push_back(output);
    t.growth.push_back(false);
  }
  for (int y = run.firstYear; y <= run.lastYear; ++y) {
    t.years.push_back(y);
    t.kinds.push_back(YearKind(run, y));
  }
  return t;
}

std::string TableCsv(const ResultsTable& t) {
  std::vector<std::string> header = {"year", "kind"};
  header.insert(header.end(), t.header.begin(), t.header.end());
  std::string csv = CsvLine(header);
  for (size_t i = 0; i < t.years.size(); ++i) {
    std::vector<std::string> row = {std::to_string(t.years[i]), t.kinds[i]};
    // A value that is not finite becomes an empty field, so every row keeps as many fields as the
    // header.
    for (const std::vector<double>& v : t.values)
      row.push_back(std::isfinite(v[i]) ? FormatFloat(static_cast<float>(v[i])) : "");
    csv += CsvLine(row);
  }
  return csv;
}

// One sheet of the table with GDP and its components charted.
XlsxSheet TableSheet(const RunOutputs& run, const ResultGroup& gdp, const ResultsTable& t) {
  XlsxSheet sheet;
  sheet.name = "GDP";
  sheet.notes = {run.title + ", " + std::to_string(run.firstYear) + "-" +
                     std::to_string(run.lastYear) + " (" + gdp.unit + ")",
                 "GDP = consumption + investment + government + exports - imports."};
  sheet.header = {"year", "kind"};
  sheet.header.insert(sheet.header.end(), t.header.begin(), t.header.end());
  sheet.formats = {"0", ""};
  sheet.frozenColumns = 1;
  // The columns of levels share the decimals that suit the first GDP line; a growth column has one
  // decimal.
  const std::string levels = XlsxDecimals(DecimalsFor(gdp.lines[0].values));
  XlsxChart chart{gdp.title, gdp.unit, 0, {}, 0, 0, ""};
  for (size_t c = 0; c < t.values.size(); ++c) {
    sheet.formats.push_back(t.growth[c] ? "0.0" : levels);
    // Chart columns are positions in the sheet, counted from 0 behind year and kind, so the first
    // GDP line is column 2. Growth and total output follow the GDP lines in the table, and this
    // test keeps them off the chart.
    if (c < gdp.lines.size()) chart.columns.push_back(c + 2);
  }
  for (size_t i = 0; i < t.years.size(); ++i) {
    std::vector<XlsxCell> row = {XlsxNumber(t.years[i]), XlsxText(t.kinds[i])};
    // As stored and as the CSV gives them, 32-bit values.
    for (const std::vector<double>& v : t.values)
      row.push_back(XlsxNumber(static_cast<float>(v[i])));
    sheet.rows.push_back(std::move(row));
  }
  sheet.charts.push_back(chart);
  return sheet;
}

int Results(const Invocation& inv) {
  RunOutputs run;
  std::string err;
  if (!ReadRunOutputs(inv.args[0], inv.get("config", LastRunConfig(inv.args[0])), &run, &err))
    return Failure(err);
  int decimals;
  if (Decimals(inv, &decimals) != kOk) return kUsage;
  ResultGroup gdp = GdpAccounts(run);
  // The table, the sheet and the default decimals all read gdp.lines[0], so an empty group has to
  // stop here.
  if (gdp.lines.empty())
    return Failure(run.vamPath + " has no vectors fd and im to add up GDP from");
  // The text "year,kind," is the start of the header that TableCsv writes. The two must change
  // together for an earlier table to be known again as one that may be replaced.
  if (inv.has("csv") &&
      !MayReplaceOutput(inv.get("csv"), "year,kind,", "a CSV table of results", "--csv", &err))
    return Failure(err);
  if (inv.has("xlsx") && !MayWriteWorkbook(inv.get("xlsx"), "--xlsx", &err)) return Failure(err);
  const ResultsTable t = Table(run, gdp);
  PendingFiles files;
  if (inv.has("csv")) {
    const std::string csv = TableCsv(t);
    files.Add(inv.get("csv"), std::vector<uint8_t>(csv.begin(), csv.end()));
  }
  if (inv.has("xlsx")) {
    std::vector<uint8_t> book;
    if (!XlsxWorkbookBytes({TableSheet(run, gdp, t)}, &book, &err)) return Failure(err);
    files.Add(inv.get("xlsx"), std::move(book));
  }
  if (int status = CommitFiles(&files); status != kOk) return status;
  // A negative number means that the choice was left open, and the GDP values then decide. It
  // affects only the levels in the printed text: growth keeps one decimal there, and the CSV and
  // the workbook do not use it.
  if (decimals < 0) decimals = DecimalsFor(gdp.lines[0].values);

  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>{"year", ""});
  rows[0].insert(rows[0].end(), t.header.begin(), t.header.end());
  for (size_t i = 0; i < t.years.size(); ++i) {
    std::vector<std::string> row = {std::to_string(t.years[i]), t.kinds[i]};
    for (size_t c = 0; c < t.values.size(); ++c)
      row.push_back(Cell(t.values[c][i], t.growth[c] ? 1 : decimals));
    rows.push_back(std::move(row));
  }
  std::printf("%s, %d-%d (%s)\n", run.title.c_str(), run.firstYear, run.lastYear, gdp.unit.c_str());
  std::printf("GDP = consumption + investment + government + exports - imports.\n\n");
  std::printf("%s", FormatTable(rows, {1}).c_str());
  // The data end in the year before the forecast year: a forecast year of 2023 prints 2022.
  std::printf(
      "\ndata: the stored data stand (to %d); forecast year %d: the consumption and "
      "import\nequations start; forecast: the income accounts and the investment "
      "equation run too.\n",
      run.forecastYear - 1, run.forecastYear);
  return kOk;
}

}  // namespace

const Command& ResultsCommand() {
  // The option names must match the strings that Results passes to has and get.
  static const Command command = {
      "results",
      "",
      "RUNDIR [--config FILE] [--decimals N] [--csv FILE] [--xlsx FILE]",
      "Show GDP and its components by year for the run in RUNDIR.",
      "\nReads the run configuration (the one RUNDIR's kivo-run.json names, else\n"
      "kivo.cfg, unless --config names another), its VAM file and macro bank.\n"
      "Each year is marked as data (before the forecast year), the forecast year or\n"
      "forecast. --csv FILE writes the table as CSV, with every value as stored;\n"
      "--xlsx FILE as a workbook with GDP and its components charted. The run's\n"
      "files are only read.\n",
      {{"config", true}, {"decimals", true}, {"csv", true}, {"xlsx", true}},
      1,
      1,
      Results};
  return command;
}
