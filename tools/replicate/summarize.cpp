/*
 * Gathers the yearly values of chosen macro series and vectors from a set of replication folders,
 * reduces them to a mean, spread and percentiles for each column and year, and writes the result
 * as CSV, a text table, an HTML page or spreadsheet sheets. CollectReplications comes first: the
 * first complete replication fixes the years, specs and columns, and later folders are read
 * against them. ReadBaseline is optional and needs the years and specs set there. Summarize then
 * makes the rows, column by column and year by year, and the page and the sheets rely on that
 * order to find a column's rows.
 */
#include "replicate/summarize.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/csv.h"
#include "formats/file_util.h"
#include "images/bank_image.h"
#include "images/vam_image.h"
#include "replicate/run_folder.h"
#include "report/html_page.h"
#include "report/run_results.h"
#include "report/svg_chart.h"
#include "report/text_table.h"

namespace {

// Where one column's values come from.
struct ColumnSource {
  // The spec itself for a series or a single element or sum, NAME:K for an element of a vector
  // given by its bare name. For a series it equals the series name, which CollectReplications
  // checks in later banks.
  std::string heading;
  int series = -1;  // a macro bank series, or
  int entry = -1;   // a VAM vector's
  int element = 0;  // element (from 1), 0 for the sum of its elements
};

// Returns one part more than there are colons, so parts[0] exists even for an empty spec; "a::b"
// gives "a", "" and "b".
std::vector<std::string> SplitColons(const std::string& spec) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = spec.find(':', start);
    // Without a further colon the length is larger than what is left, and substr then stops at the
    // end of the string.
    parts.push_back(spec.substr(start, colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

// The columns of `spec`, or 2 with *err.
int ResolveColumn(const std::string& spec, const VeskBankImage* bank, const std::string& bankName,
                  const VamImage& vam, const std::string& vamName,
                  std::vector<ColumnSource>* columns, std::string* err) {
  std::vector<std::string> parts = SplitColons(spec);
  // The bank is asked before the vectors, so a series hides a vector of the same name. A null bank
  // goes straight to the vectors.
  int s = bank != nullptr ? FindSeries(*bank, parts[0]) : -1;
  if (s >= 0) {
    // A series has one value a year, so an element or sum after its name has no meaning.
    if (parts.size() > 1) {
      *err = parts[0] + " is a series of " + bankName + ": give " + parts[0] + " alone";
      return 2;
    }
    columns->push_back({spec, s, -1, 0});
    return 0;
  }
  // Matrices are refused along with unknown names, because a column needs one line of elements per
  // year.
  int e = vam.layout.find(parts[0]);
  EntryShape shape;
  if (e < 0 || !vam.shape(e, &shape) || shape.matrix) {
    *err = "cannot summarize " + spec + ": " + vamName + " has no vector named " + parts[0] +
           (bank != nullptr ? " and " + bankName + " no series of that name" : "") +
           "; give a macro series, a vector (NAME, NAME:K or NAME:sum) or several separated by "
           "commas";
    return 2;
  }
  // A bare vector name becomes one column per element: with width 3, "v" gives v:1, v:2 and v:3.
  if (parts.size() == 1) {
    for (int k = 1; k <= shape.width; ++k)
      columns->push_back({parts[0] + ":" + std::to_string(k), -1, e, k});
    return 0;
  }
  long k = 0;
  if (parts.size() == 2 && parts[1] == "sum") {
    // Element 0 marks the sum. The number parsed below starts at 1, so a spec with a number cannot
    // be taken for it.
    columns->push_back({spec, -1, e, 0});
    return 0;
  }
  if (parts.size() != 2 || !ParseInteger(parts[1], 1, shape.width, &k)) {
    *err = "cannot summarize " + spec + ": give " + parts[0] + ", " + parts[0] +
           ":K with K from 1 to " + std::to_string(shape.width) + ", or " + parts[0] + ":sum";
    return 2;
  }
  columns->push_back({spec, -1, e, static_cast<int>(k)});
  return 0;
}

// Looks the year up in whichever store the column points to and gives kMissingValue where that
// store has nothing. For a series column `vam` is not touched, so it may be left unread.
float ValueIn(const ColumnSource& c, const VeskBankImage& bank, const VamImage& vam, int year) {
  if (c.series >= 0) {
    const std::vector<float>& v = bank.series[static_cast<size_t>(c.series)].values;
    // The values start at the bank's base year: with base year 1990, 1995 is at index 5. A year
    // before the base gives a negative offset, which is why the type is signed.
    long at = year - bank.baseYear;
    return at >= 0 && at < static_cast<long>(v.size()) ? v[static_cast<size_t>(at)] : kMissingValue;
  }
  EntryShape shape;
  // The year is checked against the vector's own span before its values are asked for, since the
  // run's years may reach beyond it.
  if (c.entry < 0 || !vam.shape(c.entry, &shape) || year < shape.firstYear || year > shape.lastYear)
    return kMissingValue;
  const float* line = vam.values(c.entry, year, 1);
  // The element was resolved in the first replication, so the width is checked again in the store
  // at hand.
  if (c.element > 0) return c.element <= shape.width ? line[c.element - 1] : kMissingValue;
  // Adds in double and rounds to float once at the end, which keeps rounding errors from piling up
  // over a wide vector.
  double sum = 0;
  for (int k = 0; k < shape.width; ++k) sum += line[k];
  return static_cast<float>(sum);
}

// The replication folders of `dir` by number.
bool ListReplications(const std::string& dir, std::vector<long>* numbers, std::string* err) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    *err = "cannot read the folder " + dir + ": " + std::strerror(errno) +
           "; give the folder that kivo-data replicate wrote (its --out)";
    return false;
  }
  while (const dirent* entry = readdir(d)) {
    // Names that are not replication folders, such as "." and "..", give no positive number and
    // are passed over.
    long k = ReplicationNumber(entry->d_name);
    if (k > 0) numbers->push_back(k);
  }
  closedir(d);
  // readdir gives entries in no set order. Sorting makes the lowest numbered complete folder the
  // one that fixes the columns, and keeps the values in the same order from one call to the next.
  std::sort(numbers->begin(), numbers->end());
  return true;
}

std::string Field(float v) {
  return FormatFloat(v);
}

}  // namespace

namespace {

// The stores of one run folder that the summary reads.
struct RunStores {
  RunConfigText config;
  std::string bankName;  // configuration line 10
  // False when the configuration names no bank, by "none" or an empty name; `bank` is then not
  // filled and must not be searched.
  bool haveBank = false;
  VeskBankImage bank;
  // Filled when LoadRun is asked for it; series columns can do without.
  VamImage vam;
};

// Reads the configuration first, because it names the other two stores. Returns 0, or 1 with *err
// when a store that is named and wanted cannot be read.
int LoadRun(const std::string& folder, const std::string& configName, bool withVam, RunStores* run,
            std::string* err) {
  if (!ReadRunConfigText(folder + "/" + configName, &run->config, err)) return 1;
  run->bankName = run->config.name(10);
  run->haveBank = run->bankName != "none" && !run->bankName.empty();
  if (run->haveBank && !ReadVeskBankImage(folder + "/" + run->bankName, &run->bank, err)) return 1;
  // Asking for vectors is enough, as ResolveColumn turns matrices away.
  if (withVam &&
      !ReadVamImage(folder + "/" + run->config.vamFile(), &run->vam, err, VamRead::kVectors))
    return 1;
  return 0;
}

// The columns of every spec in the run's stores, or the status of the first
// that is not there.
int ResolveColumns(const std::vector<std::string>& specs, const RunStores& run,
                   std::vector<ColumnSource>* columns, std::string* err) {
  // Columns are appended in the order of the specs, and a bare vector name may add several. On an
  // error the columns found so far stay in *columns, so the caller must drop them.
  for (const std::string& spec : specs) {
    if (int status = ResolveColumn(spec, run.haveBank ? &run.bank : nullptr, run.bankName + ".bnk",
                                   run.vam, run.config.vamFile(), columns, err);
        status != 0)
      return status;
  }
  return 0;
}

}  // namespace

// Expects `values` to be empty on entry, since an empty replications list is how the first
// complete folder is recognized. Returns 0, 1 when a folder cannot be read or does not match, or 2
// when the choice of series cannot be met.
int CollectReplications(const std::string& dir, const std::vector<std::string>& series,
                        ReplicationValues* values, std::string* err) {
  std::vector<long> numbers;
  if (!ListReplications(dir, &numbers, err)) return 1;
  std::vector<ColumnSource> columns;
  bool needVam = false;
  for (long k : numbers) {
    const std::string folder = dir + "/" + ReplicationFolderName(k);
    ReplicationMarker marker;
    // A folder without a readable marker is listed as incomplete and skipped, while a marked
    // folder whose stores cannot be read ends the whole collection.
    if (!ReadReplicationMarker(folder, &marker)) {
      values->incomplete.push_back(ReplicationFolderName(k));
      continue;
    }
    const bool first = values->replications.empty();
    RunStores run;
    // The first replication reads its vectors in any case, because the columns are not resolved
    // yet. Later ones read them when a column needs them, which spares the work for a choice made
    // of macro series alone.
    if (LoadRun(folder, marker.config, first || needVam, &run, err) != 0) return 1;
    if (first) {
      const RunConfigText& config = run.config;
      values->firstYear = static_cast<int>(config.integer(2));
      values->lastYear = static_cast<int>(config.integer(3));
      values->forecastYear = static_cast<int>(config.integer(4));
      values->runTitle = config.name(1);
      // Sector titles serve the headings alone, so a failure to read them does not stop the
      // summary.
      std::string ignored;
      if (FileExists(folder + "/sectors.ttl"))
        ReadSectorTitles(folder + "/sectors.ttl", &values->sectors, &ignored);
      // Must come before the count of years below: 2020 to 2018 would give -1, which as a size_t
      // is a huge number.
      if (values->lastYear < values->firstYear) {
        *err = Located(config.path, 3, 1, "the last year comes before the first");
        return 1;
      }
      values->specs = series;
      // No chosen series means all series of the bank, in the bank's order. The full list is
      // stored in specs, so that ReadBaseline resolves the same choice.
      if (values->specs.empty()) {
        if (!run.haveBank) {
          *err = config.path + " names no macro bank; choose the vectors with --series";
          return 2;
        }
        for (const VeskSeriesImage& s : run.bank.series) values->specs.push_back(s.name);
      }
      if (int status = ResolveColumns(values->specs, run, &columns, err); status != 0)
        return status;
      for (const ColumnSource& c : columns) {
        values->columns.push_back(c.heading);
        needVam = needVam || c.series < 0;
      }
      // Both end years count: 1990 to 2000 gives 11.
      size_t years = static_cast<size_t>(values->lastYear - values->firstYear + 1);
      // Indexed by column, then year from firstYear, then replication.
      values->values.assign(columns.size(), std::vector<std::vector<float>>(years));
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      // Columns keep the series' index in the first bank, so the same name must stand at the same
      // index here. A bank with its series in another order is refused, as its values would land
      // under the wrong heading.
      if (columns[c].series >= 0 &&
          (!run.haveBank || run.bank.series.size() <= static_cast<size_t>(columns[c].series) ||
           run.bank.series[static_cast<size_t>(columns[c].series)].name != columns[c].heading)) {
        *err = folder + "/" + run.bankName + ".bnk does not hold " + columns[c].heading +
               " where the first replication's bank does; the replications do not match";
        return 1;
      }
      // One value is pushed per cell even when it is missing, so the position in a cell matches
      // the position in values->replications.
      for (int y = values->firstYear; y <= values->lastYear; ++y)
        values->values[c][static_cast<size_t>(y - values->firstYear)].push_back(
            ValueIn(columns[c], run.bank, run.vam, y));
    }
    // Added after the values are in, since `first` above depends on this list still being empty
    // while the first folder is handled.
    values->replications.push_back(k);
  }
  if (values->replications.empty()) {
    *err = dir + " holds no complete replication (a folder rep-NNNN with " + kReplicationMarker +
           "); make them with kivo-data replicate";
    return 1;
  }
  return 0;
}

// Takes a run folder, with kivo.cfg as its configuration, or the path of a configuration file. Any
// failure returns 1, also where ResolveColumns gave 2, and leaves the earlier baseline in place.
int ReadBaseline(const std::string& where, ReplicationValues* values, std::string* err) {
  std::string folder = where, configName = "kivo.cfg";
  if (!IsFolder(where)) {
    // "runs/base/alt.cfg" splits into "runs/base" and "alt.cfg", and a bare "alt.cfg" is looked
    // for in ".". For "/alt.cfg" the folder is empty, and the slash LoadRun adds restores the
    // path.
    size_t slash = where.rfind('/');
    folder = slash == std::string::npos ? "." : where.substr(0, slash);
    configName = where.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  RunStores run;
  std::vector<ColumnSource> columns;
  // The specs are resolved anew in the baseline's own stores, whose indexes may differ from the
  // replications'. Vectors are read in any case, as a spec may name one.
  if (LoadRun(folder, configName, true, &run, err) != 0 ||
      ResolveColumns(values->specs, run, &columns, err) != 0) {
    *err = "the baseline " + where + ": " + *err;
    return 1;
  }
  RunRecordData last;
  std::string why;
  // The run record decides only which note is printed; the baseline is used whatever it says.
  const RecordedRun recorded = LastRunOf(folder + "/kivo-run.json", &last, &why);
  if (recorded == RecordedRun::kNone) {
    std::fprintf(stderr,
                 "kivo-data: note: the baseline %s has no kivo-run.json: kivo has not completed a "
                 "run there, so its forecast years hold what the stores held before any run\n",
                 where.c_str());
  } else if (recorded != RecordedRun::kCompleted) {
    std::fprintf(stderr, "kivo-data: note: the baseline %s: %s\n", where.c_str(), why.c_str());
  }
  // Replaces the baseline of an earlier call instead of adding to it.
  values->baseline.clear();
  for (const ColumnSource& c : columns) {
    std::vector<float> v;
    for (int y = values->firstYear; y <= values->lastYear; ++y)
      v.push_back(ValueIn(c, run.bank, run.vam, y));
    values->baseline.push_back(std::move(v));
  }
  return 0;
}

// Interpolates between the two nearest ranks. `sorted` must be ascending and p from 0 to 1. For
// 10, 20, 30, 40 and p 0.05, h is 3 * 0.05 = 0.15, so the result is 10 + 0.15 * 10 = 11.5.
double Percentile(const std::vector<float>& sorted, double p) {
  if (sorted.empty()) return 0;
  double h = static_cast<double>(sorted.size() - 1) * p;
  size_t lo = static_cast<size_t>(std::floor(h));
  // Covers a single value and p = 1, where there is no next value to interpolate towards.
  if (lo + 1 >= sorted.size()) return sorted.back();
  return sorted[lo] +
         (h - static_cast<double>(lo)) * (static_cast<double>(sorted[lo + 1]) - sorted[lo]);
}

// Makes a row for each column and year, also where no replication has a value. RowsByColumn
// depends on the rows of a column standing together in the order of values.columns.
std::vector<SummaryRow> Summarize(const ReplicationValues& values) {
  std::vector<SummaryRow> rows;
  for (size_t c = 0; c < values.columns.size(); ++c) {
    for (int y = values.firstYear; y <= values.lastYear; ++y) {
      std::vector<float> v;
      // Missing values are left out, so n can be smaller than the number of replications and can
      // differ from year to year.
      for (float x : values.values[c][static_cast<size_t>(y - values.firstYear)])
        if (!IsMissingValue(x)) v.push_back(x);
      SummaryRow row;
      row.column = values.columns[c];
      row.year = y;
      if (c < values.baseline.size()) {
        row.hasBaseline = true;
        row.baseline = values.baseline[c][static_cast<size_t>(y - values.firstYear)];
      }
      row.n = static_cast<long>(v.size());
      // With no values the statistics are not computed, so the writers look at n before they use
      // them.
      if (!v.empty()) {
        double sum = 0;
        for (float x : v) sum += x;
        double mean = sum / static_cast<double>(v.size());
        double squares = 0;
        for (float x : v) squares += (x - mean) * (x - mean);
        row.mean = static_cast<float>(mean);
        // The sample deviation, divided by n - 1: for 2, 4, 6 the mean is 4, the squares add up to
        // 8, and the root of 8 / 2 is 2. A single value would divide by zero; it gets 0 here,
        // which the CSV, the text table and the Summary sheet leave out.
        row.sd = v.size() > 1
                     ? static_cast<float>(std::sqrt(squares / static_cast<double>(v.size() - 1)))
                     : 0;
        // Percentile needs ascending order; the mean and deviation above do not.
        std::sort(v.begin(), v.end());
        row.p5 = static_cast<float>(Percentile(v, 0.05));
        row.p25 = static_cast<float>(Percentile(v, 0.25));
        row.p50 = static_cast<float>(Percentile(v, 0.50));
        row.p75 = static_cast<float>(Percentile(v, 0.75));
        row.p95 = static_cast<float>(Percentile(v, 0.95));
      }
      rows.push_back(row);
    }
  }
  return rows;
}

std::string SummaryCsv(const std::vector<SummaryRow>& rows) {
  // The first row can speak for the table: Summarize gives it a baseline whenever there is one.
  const bool baseline = !rows.empty() && rows[0].hasBaseline;
  std::vector<std::string> heading = {"series", "year", "n", "mean", "sd", "p5", "p50", "p95"};
  if (baseline) heading.push_back("baseline");
  std::string text = CsvLine(heading);
  for (const SummaryRow& r : rows) {
    std::vector<std::string> fields = {r.column, std::to_string(r.year), std::to_string(r.n)};
    if (r.n == 0) {
      // Pads the three fields so far with five empty ones, so that a baseline still falls in the
      // ninth column.
      fields.resize(8);
    } else {
      fields.insert(fields.end(), {Field(r.mean), r.n > 1 ? Field(r.sd) : "", Field(r.p5),
                                   Field(r.p50), Field(r.p95)});
    }
    // The baseline does not depend on n, so a year without replication values can still show one.
    if (baseline) fields.push_back(IsMissingValue(r.baseline) ? "" : Field(r.baseline));
    text += CsvLine(fields);
  }
  return text;
}

std::string SummaryTable(const std::vector<SummaryRow>& rows) {
  const bool baseline = !rows.empty() && rows[0].hasBaseline;
  std::vector<std::vector<std::string>> table = {
      {"series", "year", "n", "mean", "sd", "p5", "p50", "p95"}};
  if (baseline) table[0].push_back("baseline");
  for (const SummaryRow& r : rows) {
    std::vector<std::string> cells = {r.column, std::to_string(r.year), std::to_string(r.n)};
    for (float v : {r.mean, r.sd, r.p5, r.p50, r.p95})
      cells.push_back(r.n == 0 ? "-" : TableNumber(v, -1));
    // Cell 4 is sd, after series, year, n and mean. One value has no spread, so the stored 0 is
    // not shown.
    if (r.n == 1) cells[4] = "-";
    if (baseline) cells.push_back(IsMissingValue(r.baseline) ? "-" : TableNumber(r.baseline, -1));
    table.push_back(std::move(cells));
  }
  return FormatTable(table, {0});
}

namespace {

// The rows of one column: [begin, end) of the rows in their order.
struct ColumnRows {
  // Equal when the column has no rows.
  size_t begin = 0, end = 0;
};

// Walks the rows once, each column starting where the one before it ended, so the rows must be in
// the order Summarize made them.
std::vector<ColumnRows> RowsByColumn(const ReplicationValues& values,
                                     const std::vector<SummaryRow>& rows) {
  std::vector<ColumnRows> out;
  size_t at = 0;
  for (const std::string& column : values.columns) {
    ColumnRows c{at, at};
    while (c.end < rows.size() && rows[c.end].column == column) ++c.end;
    at = c.end;
    out.push_back(c);
  }
  return out;
}

// "GDP (gdp)": the words with the name they stand for, or the name alone.
std::string ColumnTitle(const ReplicationValues& values, const std::string& column,
                        std::string* unit) {
  // *unit is set on each call, while the title falls back to the bare name when the description
  // adds nothing to it.
  VariableWords w = DescribeVariable(column, values.sectors);
  *unit = w.unit;
  return w.title == column ? column : w.title + " (" + column + ")";
}

}  // namespace

std::string SummaryHtml(const ReplicationValues& values, const std::vector<SummaryRow>& rows) {
  // Stands for a value that is not there. Pushing it instead of skipping the year keeps each
  // series as long as chart.x.
  const double gap = std::nan("");
  const bool withBaseline = !values.baseline.empty();
  const std::string title = values.runTitle + ": replications";
  std::string page = HtmlPageStart(title) + "<h1>" + XmlEscape(title) + "</h1>\n";
  page += "<p class=\"note\">" + std::to_string(values.replications.size()) +
          " replications, years " + std::to_string(values.firstYear) + "-" +
          std::to_string(values.lastYear) +
          ". Each chart shows the median of the replications with the bands from the 25th to "
          "the 75th and from the 5th to the 95th percentile, and their mean" +
          (withBaseline ? std::string(", beside the baseline run") : std::string()) +
          "; the years from the forecast year " + std::to_string(values.forecastYear) +
          " on are shaded. The table under each chart gives them by year.</p>\n";
  std::vector<ColumnRows> byColumn = RowsByColumn(values, rows);
  for (size_t c = 0; c < values.columns.size(); ++c) {
    std::string unit;
    const std::string heading = ColumnTitle(values, values.columns[c], &unit);
    Chart chart;
    chart.title = heading;
    chart.unit = unit;
    chart.shadeFrom = values.forecastYear;
    chart.marks = {{static_cast<double>(values.forecastYear),
                    "forecast " + std::to_string(values.forecastYear)}};
    // The bands in a light and a dark blue, apart in the legend as well.
    ChartSeries outer{ChartSeries::Kind::kBand, "5th to 95th percentile", {}, {}, 5};
    ChartSeries inner{ChartSeries::Kind::kBand, "25th to 75th percentile", {}, {}, 1};
    ChartSeries median{ChartSeries::Kind::kLine, "median", {}, {}, 0};
    ChartSeries mean{ChartSeries::Kind::kLine, "mean", {}, {}, 2};
    ChartSeries baseline{ChartSeries::Kind::kLine, "baseline run", {}, {}, 3};
    // The outer percentiles of all years, from which one number of decimals is chosen for the
    // whole table, so that its figures line up.
    std::vector<double> all;
    for (size_t at = byColumn[c].begin; at < byColumn[c].end; ++at) {
      const SummaryRow& r = rows[at];
      chart.x.push_back(r.year);
      bool any = r.n > 0;
      outer.values.push_back(any ? r.p5 : gap);
      outer.upper.push_back(any ? r.p95 : gap);
      inner.values.push_back(any ? r.p25 : gap);
      inner.upper.push_back(any ? r.p75 : gap);
      median.values.push_back(any ? r.p50 : gap);
      mean.values.push_back(any ? r.mean : gap);
      // Tested apart from `any`, since the baseline may have a value in a year where the
      // replications have none, and the other way round.
      baseline.values.push_back(r.hasBaseline && !IsMissingValue(r.baseline) ? r.baseline : gap);
      if (any) all.insert(all.end(), {r.p5, r.p95});
    }
    chart.series = {outer, inner, median, mean};
    if (withBaseline) chart.series.push_back(baseline);
    // Ids are numbered by column (s1, s2, ...), so they stay distinct even if two headings read
    // the same.
    page += "<h2 id=\"s" + std::to_string(c + 1) + "\">" + XmlEscape(heading) + "</h2>\n" +
            SvgChart(chart);

    // The column without a heading holds the words "forecast year" in that year's row and is blank
    // elsewhere.
    std::vector<std::vector<std::string>> table = {
        {"year", "", "n", "median", "25%", "75%", "5%", "95%", "mean"}};
    if (withBaseline) table[0].push_back("baseline");
    std::vector<std::string> classes;
    const int d = DecimalsFor(all);
    for (size_t at = byColumn[c].begin; at < byColumn[c].end; ++at) {
      const SummaryRow& r = rows[at];
      std::vector<std::string> row = {std::to_string(r.year),
                                      r.year == values.forecastYear ? "forecast year" : "",
                                      std::to_string(r.n)};
      for (float v : {r.p50, r.p25, r.p75, r.p5, r.p95, r.mean})
        row.push_back(Cell(r.n ? v : gap, d));
      if (withBaseline) row.push_back(Cell(IsMissingValue(r.baseline) ? gap : r.baseline, d));
      table.push_back(std::move(row));
      // One class per table row, in step with `table` below its heading; it is empty outside the
      // forecast year.
      classes.push_back(r.year == values.forecastYear ? "forecast" : "");
    }
    page += HtmlTable(table, classes, 2);
  }
  // Runs on the finished page, when the headings of all columns are in place.
  return WithContents(page + HtmlPageEnd());
}

// The first sheet holds the rows of all columns together; after it comes one sheet per column with
// its own chart. Unlike the first sheet, these carry p25 and p75 but no sd.
std::vector<XlsxSheet> SummarySheets(const ReplicationValues& values,
                                     const std::vector<SummaryRow>& rows) {
  const bool withBaseline = !values.baseline.empty();
  std::vector<XlsxSheet> sheets;
  XlsxSheet all;
  all.name = "Summary";
  all.header = {"series", "year", "n", "mean", "sd", "p5", "p50", "p95"};
  if (withBaseline) all.header.push_back("baseline");
  all.formats = {"", "0", "0"};
  all.frozenColumns = 2;
  for (const SummaryRow& r : rows) {
    std::vector<XlsxCell> cells = {XlsxText(r.column), XlsxNumber(r.year), XlsxNumber(r.n)};
    // A value that is not there becomes an empty cell, because a 0 would read as a result.
    for (float v : {r.mean, r.sd, r.p5, r.p50, r.p95})
      cells.push_back(r.n ? XlsxNumber(v) : XlsxCell());
    if (r.n == 1) cells[4] = XlsxCell();
    if (withBaseline)
      cells.push_back(IsMissingValue(r.baseline) ? XlsxCell() : XlsxNumber(r.baseline));
    all.rows.push_back(std::move(cells));
  }
  sheets.push_back(std::move(all));

  std::vector<ColumnRows> byColumn = RowsByColumn(values, rows);
  for (size_t c = 0; c < values.columns.size(); ++c) {
    std::string unit;
    XlsxSheet sheet;
    sheet.name = values.columns[c];
    const std::string heading = ColumnTitle(values, values.columns[c], &unit);
    sheet.notes = {heading + (unit.empty() ? "" : ", " + unit) + ": " +
                   std::to_string(values.replications.size()) + " replications"};
    sheet.header = {"year", "n", "p5", "p25", "median", "p75", "p95", "mean"};
    if (withBaseline) sheet.header.push_back("baseline");
    // Gathers p5 and p95 as the page does, so the sheet's decimals follow the spread of its own
    // column.
    std::vector<double> range;
    for (size_t at = byColumn[c].begin; at < byColumn[c].end; ++at) {
      const SummaryRow& r = rows[at];
      std::vector<XlsxCell> cells = {XlsxNumber(r.year), XlsxNumber(r.n)};
      for (float v : {r.p5, r.p25, r.p50, r.p75, r.p95, r.mean})
        cells.push_back(r.n ? XlsxNumber(v) : XlsxCell());
      if (withBaseline)
        cells.push_back(IsMissingValue(r.baseline) ? XlsxCell() : XlsxNumber(r.baseline));
      if (r.n) range.insert(range.end(), {r.p5, r.p95});
      sheet.rows.push_back(std::move(cells));
    }
    const std::string f = XlsxDecimals(DecimalsFor(range));
    // Year and n are whole numbers, and the seven others share one format. The last is for the
    // baseline, which the sheet may not have.
    sheet.formats = {"0", "0", f, f, f, f, f, f, f};
    sheet.frozenColumns = 1;
    // The list holds positions in sheet.header: 2 to 7 are p5 to mean, and 8 is the baseline. A
    // change to the header's order must be made here too.
    XlsxChart chart{heading, unit, 0, {2, 3, 4, 5, 6, 7}, 0, 0, ""};
    if (withBaseline) chart.columns.push_back(8);
    sheet.charts.push_back(chart);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}
