// kivo-data compare BASEDIR ALTDIR: the results of an alternative run beside
// those of a base run, as levels, differences, percent differences and
// cumulative differences: a text table, CSV, or an HTML page of charts.
#pragma once

#include <string>
#include <vector>

#include "commands/command_line.h"
#include "report/run_outputs.h"
#include "report/xlsx_workbook.h"

const Command& CompareCommand();

// One compared variable over the runs' years.
struct ComparedLine {
  std::string group;    // the macro group's title, or the sector vector's
  std::string key;      // "gdp", "out:3"
  std::string label;    // "GDP", "output: manufacturing"
  std::string element;  // the sector's name, "" for a macro variable
  std::vector<double> base, alternative;

  double Difference(size_t i) const { return alternative[i] - base[i]; }
  // The difference in percent of the base's size; NaN where the base is 0
  // or missing.
  double Percent(size_t i) const;
  // The sum of the differences up to and including year i.
  double Cumulative(size_t i) const;
};

struct Comparison {
  const RunOutputs* base = nullptr;
  const RunOutputs* alternative = nullptr;
  std::vector<ComparedLine> macro;    // the macro accounts, group by group
  std::vector<ComparedLine> sectors;  // the sector vectors, element by element
};

// The variables both runs hold; false with *err when the runs cannot be
// compared (other years or other sectors).
bool CompareRuns(const RunOutputs& base, const RunOutputs& alternative, Comparison* comparison,
                 std::string* err);

std::string ComparisonText(const Comparison& c);
std::string ComparisonCsv(const Comparison& c);
std::string ComparisonHtml(const Comparison& c);
// The workbook's sheets: the page's tables with its charts, then every
// variable and year as the CSV has them.
std::vector<XlsxSheet> ComparisonSheets(const Comparison& c);
