// What the data tool shows of a run's results: the macro accounts as groups
// of named lines over the run's years, the sector vectors, and growth rates.
// The report, the comparison and the table after a sample run share them.
#pragma once

#include <string>
#include <vector>

#include "report/run_outputs.h"
#include "report/svg_chart.h"

struct ResultLine {
  std::string key;             // the variable: "gdp", "pce:sum"
  std::string label;           // in words: "GDP", "consumption"
  std::vector<double> values;  // one per year of the run; NaN where missing
};

struct ResultGroup {
  std::string title;
  std::string unit;
  std::vector<ResultLine> lines;  // only those the run holds
};

// GDP with consumption, investment, government purchases, exports and imports
// (the sums of the sector vectors, so that GDP = C + I + G + X - M holds in
// every year), total output beside them.
ResultGroup GdpAccounts(const RunOutputs& run);
// Disposable income and the saving balances of persons, government, business
// and the rest of the world, from the macro bank.
ResultGroup IncomeAndSaving(const RunOutputs& run);
// The capital stock (investment is among the GDP components).
ResultGroup CapitalStock(const RunOutputs& run);
// The three macro groups in the order the report shows them.
std::vector<ResultGroup> MacroGroups(const RunOutputs& run);

// A sector vector the report charts: output, consumption, imports, prices.
struct SectorVector {
  const char* key;
  const char* title;  // "Output by sector"
  const char* what;   // "output", before a sector's name
  const char* unit;
};
const std::vector<SectorVector>& SectorVectors();

// The words for element k of vector `name`: "output: manufacturing".
std::string SectorElementLabel(const RunOutputs& run, const std::string& name, int k);

// A variable in the pages' words: "GDP", "output: manufacturing", "output,
// all sectors", with its unit; a name they do not know stays as it is,
// without a unit. `column` is a key ("gdp", "pce:sum") or a macro series or
// vector element of a summary ("capstk", "out:3").
struct VariableWords {
  std::string title;
  std::string unit;
};
VariableWords DescribeVariable(const std::string& column, const std::vector<SectorTitle>& sectors);

// The percent change of each value from the one before; NaN for the first,
// after a gap and from 0.
std::vector<double> GrowthRates(const std::vector<double>& values);

// Decimals that suit values of this size in a table (1 from 100 up, 2 from 1,
// else 3).
int DecimalsFor(const std::vector<double>& values);
// A value with `decimals` decimals, "-" for NaN.
std::string Cell(double value, int decimals);

// The run's years as chart positions.
std::vector<double> RunYears(const RunOutputs& run);
// Marks at the last data year and the forecast year (one mark when they are
// the same year).
std::vector<ChartMark> RunMarks(const RunOutputs& run);
// An empty chart over the run's years with its marks and the forecast shaded.
Chart RunChart(const RunOutputs& run, const std::string& title, const std::string& unit);
// The mark of a year in tables: "last data", "forecast year", both, or "".
std::string YearMark(const RunOutputs& run, int year);
// The table row class of a year: "lastdata", "forecast" or "".
std::string YearClass(const RunOutputs& run, int year);

// The elements of a vector, largest first by the size of their value in the
// run's last year to six significant digits, ties in element order (by `by`'s
// values when it has as many elements).
std::vector<int> ElementsBySize(const RunOutputs& run, const std::string& name,
                                const std::string& by);
