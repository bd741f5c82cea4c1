/*
 * Sets a simulated run beside a run holding the data and writes up how far they differ, series by
 * series. FitLines turns the requested names into Specs by looking them up in the data run, then
 * reads the same Spec from both runs, cuts both to from..to and lets Measure fill in the
 * statistics. The four writers below take the finished FitResult and compute no statistics of
 * their own. Missing years travel as NaN from the cutting step to the output, so that data and
 * simulation stay aligned by position.
 */
#include "replicate/model_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/csv.h"
#include "formats/file_util.h"
#include "report/html_page.h"
#include "report/run_results.h"
#include "report/svg_chart.h"
#include "report/text_table.h"

namespace {

// A line's values over from..to from a run's values over its own years.
std::vector<double> Years(const RunOutputs& run, const std::vector<double>& values, int from,
                          int to) {
  // One value goes out per requested year, NaN where the run has none, so out[0] is `from` in data
  // and simulation even if their first years differ. With a first year of 1990, 1995 reads index 5
  // and 1989 gives -1, hence NaN.
  std::vector<double> out;
  for (int y = from; y <= to; ++y) {
    long i = y - run.firstYear;
    out.push_back(i >= 0 && i < static_cast<long>(values.size()) ? values[static_cast<size_t>(i)]
                                                                 : NAN);
  }
  return out;
}

// What a requested name resolved to. `values` is one of the four readers below and gets the Spec
// itself, so the same Spec can be read from either run; which of `key`, `name` and `k` matter
// depends on the reader.
struct Spec {
  std::string key, label;
  bool element = false;
  std::vector<double> (*values)(const RunOutputs&, const Spec&) = nullptr;
  std::string name;
  int k = 0;
};

// Finds the line again by key in whichever run it is given. A run without that line gives an empty
// vector, which Years turns into NaN for the whole span.
std::vector<double> AccountValues(const RunOutputs& run, const Spec& s) {
  for (const ResultLine& l : GdpAccounts(run).lines)
    if (l.key == s.key) return l.values;
  return {};
}
std::vector<double> SeriesValues(const RunOutputs& run, const Spec& s) {
  return run.Series(s.name);
}
std::vector<double> SumValues(const RunOutputs& run, const Spec& s) {
  return run.Sum(s.name);
}
std::vector<double> ElementValues(const RunOutputs& run, const Spec& s) {
  return run.Element(s.name, s.k);
}

// The macro series of the GDP accounts, by the account lines they stand beside.
struct AccountSeries {
  // `series` is looked up in the bank and `line` is the fallback key in the accounts; `label` is
  // shown for the bank series, while an account line brings its own label.
  const char* series;
  const char* line;
  const char* label;
};
constexpr AccountSeries kAccountSeries[] = {{"gdp", "gdp", "GDP"},
                                            {"pcetot", "pce:sum", "consumption"},
                                            {"invtot", "inv:sum", "investment"},
                                            {"govtot", "gov:sum", "government"},
                                            {"extot", "ex:sum", "exports"},
                                            {"imtot", "im:sum", "imports"}};

// Appends one Spec, or one per element for a bare vector name, and returns 0; otherwise sets *err
// and returns 2. The order of the tries decides what an ambiguous name means: bank series, account
// line, vector, then a name with a number at its end.
int Resolve(const RunOutputs& run, const std::string& spec, std::vector<Spec>* specs,
            std::string* err) {
  const size_t colon = spec.find(':');
  const std::string name = spec.substr(0, colon);
  // A macro series first: the bank holds the history of the aggregates.
  if (colon == std::string::npos && !run.Series(name).empty()) {
    // A bank series outside the table is labelled with its own name.
    std::string label = name;
    for (const AccountSeries& a : kAccountSeries)
      if (name == a.series) label = a.label;
    specs->push_back({name, label, false, SeriesValues, name, 0});
    return 0;
  }
  // The whole spec is compared, colon included, and before the vector branches, so "pce:sum" means
  // the account line when there is one and not a plain sum over a vector.
  for (const ResultLine& l : GdpAccounts(run).lines) {
    if (l.key != spec) continue;
    specs->push_back({l.key, l.label, false, AccountValues, "", 0});
    return 0;
  }
  int n = run.VectorLength(name);
  const std::string rest = colon == std::string::npos ? "" : spec.substr(colon + 1);
  long k = 0;
  // A bare vector name spreads into its elements: with n = 3, "out" gives out:1, out:2 and out:3.
  // Elements count from 1.
  if (n > 0 && colon == std::string::npos) {
    for (int j = 1; j <= n; ++j)
      specs->push_back({name + ":" + std::to_string(j), SectorElementLabel(run, name, j), true,
                        ElementValues, name, j});
    return 0;
  }
  if (n > 0 && rest == "sum") {
    specs->push_back(
        {spec, name == "out" ? "total output" : "sum of " + name, false, SumValues, name, 0});
    return 0;
  }
  // The range 1 to n is checked here, so a number past the end falls through to the error message.
  if (n > 0 && ParseInteger(rest, 1, n, &k)) {
    specs->push_back({spec, SectorElementLabel(run, name, static_cast<int>(k)), true, ElementValues,
                      name, static_cast<int>(k)});
    return 0;
  }
  // A vector element as expressions name it: out3.
  const size_t digits = spec.find_last_not_of("0123456789");
  // For "out3" the last non-digit is at 2, so the stem is "out" and the number 3. A name made up
  // of digits gives npos and one without a closing number fails the size test. n == 0 keeps a
  // vector whose own name ends in a digit from being split. The key is stored as "out:3", the same
  // as for the colon form.
  if (n == 0 && colon == std::string::npos && digits != std::string::npos &&
      digits + 1 < spec.size()) {
    const std::string stem = spec.substr(0, digits + 1);
    const int m = run.VectorLength(stem);
    if (m > 0 && ParseInteger(spec.substr(digits + 1), 1, m, &k)) {
      specs->push_back({stem + ":" + std::to_string(k),
                        SectorElementLabel(run, stem, static_cast<int>(k)), true, ElementValues,
                        stem, static_cast<int>(k)});
      return 0;
    }
  }
  *err = "cannot take " + spec + ": it is not a line of the GDP accounts (gdp, pce:sum, inv:sum, " +
         "gov:sum, ex:sum, im:sum), " +
         (run.bankPath.empty() ? std::string("the run has no macro bank, ")
                               : "nor a series of " + run.bankPath + ".bnk, ") +
         "nor a vector (NAME, NAME:K, NAME:sum, NAMEK) of " + run.vamPath +
         "; give names separated by commas";
  return 2;
}

// Expects a fresh line, since squaredRelative is added to without being reset. Data 100, 200
// against simulated 110, 190 give misses 10 and -10: RMSE 10, MAPE (10 + 5) / 2 = 7.5, squared
// relative sum 0.01 + 0.0025 = 0.0125 and Theil's U about 10 / (155.2 + 158.1) = 0.032.
void Measure(int from, FitLine* l) {
  double sumSq = 0, sumAbsPct = 0, simSq = 0, dataSq = 0;
  l->count = 0;
  l->largestMiss = NAN;
  for (size_t i = 0; i < l->data.size(); ++i) {
    const double d = l->data[i], s = l->simulated[i];
    // A store holds 0 where it has no data, and the objective leaves such years out too.
    if (!std::isfinite(d) || !std::isfinite(s) || d == 0) continue;
    const double miss = s - d;
    ++l->count;
    sumSq += miss * miss;
    simSq += s * s;
    dataSq += d * d;
    sumAbsPct += std::fabs(miss / d) * 100;
    l->squaredRelative += (miss / d) * (miss / d);
    // Written as a negated <= because largestMiss starts as NaN: a comparison with NaN is false,
    // so the first counted year is taken. On a tie the earlier year stays.
    if (!(std::fabs(miss) <= std::fabs(l->largestMiss))) {
      l->largestMiss = miss;
      l->largestYear = from + static_cast<int>(i);
    }
  }
  // With no year counted the statistics become NaN, not 0, which would read as a perfect fit.
  // largestYear then means nothing, so the writers test count before showing it.
  if (l->count == 0) {
    l->rmse = l->theil = l->squaredRelative = NAN;
  } else {
    l->rmse = std::sqrt(sumSq / l->count);
    const double scale = std::sqrt(simSq / l->count) + std::sqrt(dataSq / l->count);
    l->theil = scale > 0 ? l->rmse / scale : NAN;
  }
  l->mape = l->count > 0 ? sumAbsPct / l->count : NAN;
}

// Needs dir and dataFiles, which FitLines does not set; the caller fills them in before any writer
// that shows the heading.
std::string Heading(const FitResult& r) {
  std::string files;
  for (const std::string& f : r.dataFiles) files += (files.empty() ? "" : ", ") + f;
  return "Fit of " + r.title + " (" + r.dir + ") over " + std::to_string(r.from) + "-" +
         std::to_string(r.to) + ": a run with the forecast year " + std::to_string(r.from) +
         " against the data of " + files;
}

// The first row is the header, shared by the text and HTML tables. FitSheets and FitCsv spell out
// their own headers, so a new column has to be added there too.
std::vector<std::vector<std::string>> StatRows(const FitResult& r) {
  std::vector<std::vector<std::string>> rows = {{"series", "label", "years", "RMSE", "MAPE %",
                                                 "Theil U", "sum sq rel", "largest miss", "in"}};
  for (const FitLine& l : r.lines)
    rows.push_back({l.key, l.label, std::to_string(l.count), TableValue(l.rmse), TableValue(l.mape),
                    TableValue(l.theil), TableValue(l.squaredRelative), TableValue(l.largestMiss),
                    l.count ? std::to_string(l.largestYear) : "-"});
  return rows;
}

}  // namespace

std::string DataStoreFile(const std::string& dir, const std::string& name,
                          const std::vector<SolvedStore>& solved) {
  // The order matters: .orig wins over the copy the last run started from, and that copy counts
  // only if it is still there.
  if (FileExists(dir + "/" + name + ".orig")) return name + ".orig";
  for (const SolvedStore& s : solved)
    if (s.name == name && FileExists(dir + "/" + s.source)) return s.source;
  return name;
}

int FitLines(const RunOutputs& data, const RunOutputs& simulated, int from, int to,
             const std::vector<std::string>& names, FitResult* result, std::string* err) {
  std::vector<Spec> specs;
  std::vector<std::string> wanted = names;
  if (wanted.empty()) {
    // Each aggregate is decided on its own: a bank with gdp but without extot gives "gdp" and
    // "ex:sum".
    for (const AccountSeries& a : kAccountSeries)
      wanted.push_back(data.Series(a.series).empty() ? a.line : a.series);
    wanted.push_back("out:sum");
    wanted.push_back("out");
  }
  // Names are looked up in the data run alone and before *result is touched, so an unknown name
  // leaves it as it was.
  for (const std::string& name : wanted)
    if (int status = Resolve(data, name, &specs, err); status != 0) return status;
  result->from = from;
  result->to = to;
  result->title = data.title;
  result->lines.clear();
  for (const Spec& s : specs) {
    FitLine l;
    l.key = s.key;
    l.label = s.label;
    l.element = s.element;
    l.data = Years(data, s.values(data, s), from, to);
    l.simulated = Years(simulated, s.values(simulated, s), from, to);
    Measure(from, &l);
    result->lines.push_back(std::move(l));
  }
  return 0;
}

std::string FitText(const FitResult& r) {
  return Heading(r) + "\n\n" + FormatTable(StatRows(r), {0, 1});
}

std::string FitCsv(const FitResult& r) {
  std::string csv =
      "series,label,years,rmse,mape,theil u,sum squared relative,largest miss,largest miss "
      "year\r\n";
  for (const FitLine& l : r.lines)
    csv += CsvQuote(l.key) + "," + CsvQuote(l.label) + "," + std::to_string(l.count) + "," +
           CsvValue(l.rmse) + "," + CsvValue(l.mape) + "," + CsvValue(l.theil) + "," +
           CsvValue(l.squaredRelative) + "," + CsvValue(l.largestMiss) + "," +
           (l.count ? std::to_string(l.largestYear) : "") + "\r\n";
  // The second block lists each year of the span, also those with data 0 that the statistics leave
  // out, so its misses need not add up to the figures above.
  csv += "\r\nseries,year,data,simulated,miss\r\n";
  for (const FitLine& l : r.lines)
    for (size_t i = 0; i < l.data.size(); ++i)
      csv += CsvQuote(l.key) + "," + std::to_string(r.from + static_cast<int>(i)) + "," +
             CsvValue(l.data[i]) + "," + CsvValue(l.simulated[i]) + "," +
             CsvValue(l.simulated[i] - l.data[i]) + "\r\n";
  return csv;
}

std::string FitHtml(const FitResult& r) {
  std::string html = HtmlPageStart("Kivo fit: " + r.title);
  html += "<h1>Fit to history</h1>\n<p class=\"note\">" + XmlEscape(Heading(r)) + "</p>\n" +
          HtmlTable(StatRows(r), {}, 2);
  for (size_t k = 0; k < r.lines.size(); ++k) {
    const FitLine& l = r.lines[k];
    Chart chart;
    chart.title = l.label + ": simulation and data";
    for (int y = r.from; y <= r.to; ++y) chart.x.push_back(y);
    chart.series = {{ChartSeries::Kind::kLine, "data", l.data, {}, 0},
                    {ChartSeries::Kind::kLine, "simulated", l.simulated, {}, 1}};
    html += "<h2 id=\"s" + std::to_string(k + 1) + "\">" + XmlEscape(l.label) + "</h2>\n" +
            SvgChart(chart);
  }
  return WithContents(html + HtmlPageEnd());
}

std::vector<XlsxSheet> FitSheets(const FitResult& r) {
  XlsxSheet stats;
  stats.name = "Fit";
  stats.notes = {Heading(r)};
  stats.header = {"series",  "label",      "years",        "RMSE", "MAPE %",
                  "Theil U", "sum sq rel", "largest miss", "in"};
  // One format per header column, in the same order.
  stats.formats = {"", "", "0", "0.0000", "0.000", "0.00000", "0.000000", "0.0000", "0"};
  stats.frozenColumns = 1;
  for (const FitLine& l : r.lines)
    stats.rows.push_back({XlsxText(l.key), XlsxText(l.label), XlsxNumber(l.count),
                          XlsxNumber(l.rmse), XlsxNumber(l.mape), XlsxNumber(l.theil),
                          XlsxNumber(l.squaredRelative), XlsxNumber(l.largestMiss),
                          l.count ? XlsxNumber(l.largestYear) : XlsxCell()});
  XlsxSheet years;
  years.name = "By year";
  years.header = {"year"};
  years.formats = {"0"};
  years.frozenColumns = 1;
  for (const FitLine& l : r.lines) {
    years.header.push_back(l.key + " data");
    years.header.push_back(l.key + " simulated");
    years.formats.push_back("0.000");
    years.formats.push_back("0.000");
  }
  for (int y = r.from; y <= r.to; ++y) {
    // Safe as an index because Years gave each line exactly one value per year from..to.
    const size_t i = static_cast<size_t>(y - r.from);
    std::vector<XlsxCell> row = {XlsxNumber(y)};
    for (const FitLine& l : r.lines) {
      row.push_back(XlsxNumber(l.data[i]));
      row.push_back(XlsxNumber(l.simulated[i]));
    }
    years.rows.push_back(std::move(row));
  }
  // Stops at the first element line. With the default list the six aggregates and out:sum get
  // charts and the sectors do not.
  for (size_t k = 0; k < r.lines.size() && !r.lines[k].element; ++k) {
    XlsxChart chart;
    chart.title = r.lines[k].label;
    chart.columns = {2 * k + 1, 2 * k + 2};
    years.charts.push_back(chart);
  }
  return {stats, years};
}
