// How well a run tracks history: the run folder's stores as they were before
// its first run are the data, a run over data years with the forecast year
// at the first of them the simulation, and per series the statistics of the
// misses, as a text table, CSV, an HTML page with charts and a workbook.
#pragma once

#include <string>
#include <vector>

#include "replicate/run_folder.h"
#include "report/run_outputs.h"
#include "report/xlsx_workbook.h"

// The file of `dir` that holds its store `name` as it was before the folder's
// first run: NAME.orig when there is one, else the copy of it as the folder's
// last run found it when the run record shows that NAME holds that run's
// results (`solved`, from SolvedStores), else NAME itself.
std::string DataStoreFile(const std::string& dir, const std::string& name,
                          const std::vector<SolvedStore>& solved);

struct FitLine {
  std::string key;    // "gdp", "out:3"
  std::string label;  // "GDP", "output: manufacturing"
  bool element = false;
  std::vector<double> data;       // one per year from..to, NaN where missing
  std::vector<double> simulated;  // the same
  // Over the years with both values and data not 0 (a store's 0 is no data):
  // their number, the root mean squared error, the mean absolute percentage
  // error,
  // Theil's U (the RMSE over the sum of the root mean squares of simulation
  // and data: 0 a perfect fit, 1 the worst), the sum of squared relative
  // misses ((sim - data) / data)^2, which the optimiser's objective adds up,
  // and the largest miss (sim - data) with its year.
  int count = 0;
  double rmse = 0, mape = 0, theil = 0, squaredRelative = 0, largestMiss = 0;
  int largestYear = 0;
};

struct FitResult {
  std::string dir;
  std::string title;
  int from = 0;
  int to = 0;
  std::vector<std::string> dataFiles;  // the stores read, as "hist.vam.bak"
  std::vector<FitLine> lines;
};

// The lines `specs` name (empty: GDP with its components, as macro series
// where the bank has them, else as sums of the sector vectors, total output
// and every sector's output) from the two runs over from..to, with their
// statistics. Returns 0, or 2 with *err for a series that is not there.
int FitLines(const RunOutputs& data, const RunOutputs& simulated, int from, int to,
             const std::vector<std::string>& specs, FitResult* result, std::string* err);

std::string FitText(const FitResult& result);
// "series,label,years,rmse,mape,theil u,sum squared relative,largest miss,
// largest miss year", then "series,year,data,simulated,miss" after a blank line.
std::string FitCsv(const FitResult& result);
std::string FitHtml(const FitResult& result);
std::vector<XlsxSheet> FitSheets(const FitResult& result);
