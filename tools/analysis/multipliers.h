// Multipliers from a set of shock runs (tools/replicate/shock_runs.h): for every shock
// and chosen series, the response year by year (the shocked run less the
// base run), the response per unit of the shock (or in percent of the base
// per percent of the shock) and the cumulative response, as a text table,
// CSV and an HTML page with charts.
#pragma once

#include <string>
#include <vector>

#include "formats/words.h"
#include "report/xlsx_workbook.h"

struct MultiplierOptions {
  // NAME (a line of the GDP accounts, a macro series, every element of a
  // vector), NAME:K or NAME:sum; empty for GDP with its components, total
  // output and every sector's output.
  std::vector<std::string> series;
  bool percent = false;  // per percent of the shock instead of per unit
};

struct ResponseLine {
  std::string key;    // "gdp", "out:3"
  std::string label;  // "GDP", "output: manufacturing"
  bool element = false;
  std::vector<double> base;     // one value per year of the run, NaN where missing
  std::vector<double> shocked;  // the same in the shocked run
};

struct ShockResponse {
  long number = 0;     // k of shock-00k
  std::string text;    // the fix, as given
  std::string what;    // what it does, in words
  int year = 0;        // its first year, 0 when it has none
  double unit = 0;     // its size in the shocked variable's units in that year; NaN unknown
  double percent = 0;  // its size in percent of the base; NaN unknown
  std::vector<ResponseLine> lines;

  // The response in year index i: the difference, or with `percent` the
  // difference in percent of the base's size.
  double Response(const ResponseLine& l, size_t i, bool percent) const;
  // The response per unit (per percent) of the shock; NaN when its size is unknown or 0.
  double PerShock(const ResponseLine& l, size_t i, bool percent) const;
  // The sum of the responses from the first year of the run to year index i.
  double Cumulative(const ResponseLine& l, size_t i, bool percent) const;
};

struct MultiplierSet {
  std::string dir;
  std::string title;  // the base run's title
  int firstYear = 0;
  int lastYear = 0;
  bool percent = false;
  std::vector<ShockResponse> shocks;
  std::vector<std::string> incomplete;  // folders without their marker, left out
};

// Reads the complete runs of a shock folder: its base and shock-NNN in the
// order of their numbers. Returns 0, 1 with *err when a run cannot be read or
// the base or every shock is missing, 2 with *err for a series that is not
// there.
int CollectMultipliers(const std::string& dir, const MultiplierOptions& options, MultiplierSet* set,
                       std::string* err);

// Each shock with its impact in its first year on every series.
std::string MultiplierImpactText(const MultiplierSet& set);
// The impact tables, then each shock's response of the first series by year.
std::string MultiplierText(const MultiplierSet& set);
// "shock,fix,series,label,year,base,shocked,difference,percent difference,
// per unit,per percent,cumulative,cumulative per unit" and a CRLF line per
// shock, series and year.
std::string MultiplierCsv(const MultiplierSet& set);
// A page with each shock's impact table, its responses charted over the
// years and a table of them by year.
std::string MultiplierHtml(const MultiplierSet& set);
// A workbook: the impact of every shock on one sheet, then a sheet per shock
// of its responses by year with a chart of the totals.
std::vector<XlsxSheet> MultiplierSheets(const MultiplierSet& set);
