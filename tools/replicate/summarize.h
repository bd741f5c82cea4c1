// The spread of replications: for chosen macro series and sector vector
// elements, per year, the mean, standard deviation and 5th, 50th and 95th
// percentiles over the complete replications of a replication folder.
#pragma once

#include <string>
#include <vector>

#include "formats/sector_titles.h"
#include "report/xlsx_workbook.h"

// The values of every chosen column in every year, replication after
// replication in the order of their numbers.
struct ReplicationValues {
  std::vector<std::string> specs;    // the names asked for ("out")
  std::vector<std::string> columns;  // their columns ("out:1", ... "out:8", "out:sum")
  int firstYear = 0;                 // the run's years
  int lastYear = 0;
  int forecastYear = 0;
  std::string runTitle;                 // configuration line 1, without trailing blanks
  std::vector<SectorTitle> sectors;     // of the first replication's sectors.ttl, if any
  std::vector<long> replications;       // numbers of the complete replications
  std::vector<std::string> incomplete;  // folders left out: no marker
  // values[column][year - firstYear][replication]; the missing value where a
  // replication has none.
  std::vector<std::vector<std::vector<float>>> values;
  // baseline[column][year - firstYear]: another run's values, when asked for.
  std::vector<std::vector<float>> baseline;
};

// Reads the complete replications of `dir` (folders rep-NNNN with their
// marker). `series` lists NAME (a series of the run's macro bank, or every
// element of a vector of its VAM file), NAME:K and NAME:sum; empty means every
// series of the macro bank. Returns 0, 1 with *err when a file cannot be read
// or there is no complete replication, 2 with *err for a name that is not there.
int CollectReplications(const std::string& dir, const std::vector<std::string>& series,
                        ReplicationValues* values, std::string* err);

// Reads the same columns from another run (a run folder, whose configuration
// is kivo.cfg, or a configuration file in its run folder), for example the
// deterministic run, into values->baseline. Returns 0, or 1 with *err.
int ReadBaseline(const std::string& where, ReplicationValues* values, std::string* err);

struct SummaryRow {
  std::string column;
  int year = 0;
  long n = 0;  // replications with a value
  float mean = 0, sd = 0, p5 = 0, p25 = 0, p50 = 0, p75 = 0, p95 = 0;
  bool hasBaseline = false;
  float baseline = 0;
};

// One row per column and year, columns in their order.
std::vector<SummaryRow> Summarize(const ReplicationValues& values);

// Percentile p (0..1) of sorted values by linear interpolation between the
// order statistics at (n - 1) p.
double Percentile(const std::vector<float>& sorted, double p);

// "series,year,n,mean,sd,p5,p50,p95" (and ",baseline" with one) and one CRLF
// line per row; n 0 leaves the statistics empty, n 1 the standard deviation.
std::string SummaryCsv(const std::vector<SummaryRow>& rows);
// The same as a text table with six significant digits.
std::string SummaryTable(const std::vector<SummaryRow>& rows);
// A page with one fan chart per column, titled in words with its unit: the
// bands from the 5th to the 95th and from the 25th to the 75th percentile
// around the median, the mean, and the years from the forecast year on
// shaded, with a table of them by year; titled with the run's title.
std::string SummaryHtml(const ReplicationValues& values, const std::vector<SummaryRow>& rows);
// The workbook's sheets: every row as the CSV has it, then a sheet for each
// column with its percentiles by year and their chart.
std::vector<XlsxSheet> SummarySheets(const ReplicationValues& values,
                                     const std::vector<SummaryRow>& rows);
