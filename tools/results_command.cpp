/*
 * Prints a table of GDP, its components and its growth for the years of one run. A static Command
 * ties the options and help text to the handler, which reads the run, adds up the accounts, builds
 * every cell as text and prints the rows with a legend. An error ends it before the table is
 * printed.
 */
#include "results_command.h"

#include <cstdio>

#include "run_results.h"
#include "text_table.h"

namespace {

// What a year is to the model: before the forecast year the data stand, in
// it the consumption and import equations start, after it the income
// accounts and the investment equation run as well.
const char* YearKind(const RunOutputs& run, int year) {
  if (year < run.forecastYear) return "data";
  if (year == run.forecastYear) return "forecast year";
  return "forecast";
}

int Results(const Invocation& inv) {
  RunOutputs run;
  std::string err;
  if (!ReadRunOutputs(inv.args[0], inv.get("config", LastRunConfig(inv.args[0])), &run, &err))
    return Failure(err);
  int decimals;
  if (Decimals(inv, &decimals) != kOk) return kUsage;
  ResultGroup gdp = GdpAccounts(run);
  // The first line is used below for growth and for the choice of decimals, so an empty group has
  // to end here.
  if (gdp.lines.empty())
    return Failure(run.vamPath + " has no vectors fd and im to add up GDP from");
  std::vector<double> output = run.Sum("out");
  std::vector<double> growth = GrowthRates(gdp.lines[0].values);
  // A negative value is replaced by a number derived from the first line's values, the same ones
  // the growth column rests on.
  if (decimals < 0) decimals = DecimalsFor(gdp.lines[0].values);

  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>{"year", ""});
  for (const ResultLine& l : gdp.lines) rows[0].push_back(l.label);
  rows[0].push_back("GDP growth %");
  if (!output.empty()) rows[0].push_back("total output");
  for (int y = run.firstYear; y <= run.lastYear; ++y) {
    // Every series starts at the run's first year: with firstYear 2000, the year 2003 reads index
    // 3.
    size_t i = static_cast<size_t>(y - run.firstYear);
    std::vector<std::string> row = {std::to_string(y), YearKind(run, y)};
    for (const ResultLine& l : gdp.lines) row.push_back(Cell(l.values[i], decimals));
    row.push_back(Cell(growth[i], 1));
    // The same test as for the header, so each row has as many cells as the header.
    if (!output.empty()) row.push_back(Cell(output[i], decimals));
    rows.push_back(std::move(row));
  }
  std::printf("%s, %d-%d (%s)\n", run.title.c_str(), run.firstYear, run.lastYear, gdp.unit.c_str());
  std::printf("GDP = consumption + investment + government + exports - imports.\n\n");
  std::printf("%s", FormatTable(rows, {1}).c_str());
  std::printf(
      "\ndata: the stored data stand (to %d); forecast year %d: the consumption and "
      "import\nequations start; forecast: the income accounts and the investment "
      "equation run too.\n",
      run.forecastYear - 1, run.forecastYear);
  return kOk;
}

}  // namespace

const Command& ResultsCommand() {
  static const Command command = {
      "results",
      "",
      "RUNDIR [--config FILE] [--decimals N]",
      "Show GDP and its components by year for the run in RUNDIR.",
      "\nReads the run configuration (the one RUNDIR's kivo-run.json names, else\n"
      "kivo.cfg, unless --config names another), its VAM file and macro bank;\n"
      "writes nothing. Each year is marked\n"
      "as data (before the forecast year), the forecast year or forecast.\n",
      {{"config", true}, {"decimals", true}},
      1,
      1,
      Results};
  return command;
}
