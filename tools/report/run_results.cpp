/*
 * Turns a run's series into what the pages show: labelled groups of macro lines, growth rates,
 * formatted cells, charts with year marks, and sectors ordered by size. The groups take their
 * values from RunOutputs and pass them through Add, which finds the label by key and leaves out
 * series the run does not have. DescribeVariable uses the same label table, then SectorVectors, to
 * put a column name into words. NaN stands for a missing value and is printed as a dash.
 */
#include "report/run_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void AddLine(ResultGroup* group, std::string key, std::string label, std::vector<double> values) {
  if (!values.empty())
    group->lines.push_back({std::move(key), std::move(label), std::move(values)});
}

}  // namespace

namespace {

constexpr const char* kBaseYearPrices = "billions at base-year prices";

// The words for the macro variables the pages show.
struct MacroLabel {
  const char* key;
  const char* label;
};
constexpr MacroLabel kMacroLabels[] = {
    {"gdp", "GDP"},
    {"pce:sum", "consumption"},
    {"inv:sum", "investment"},
    {"gov:sum", "government"},
    {"ex:sum", "exports"},
    {"im:sum", "imports"},
    {"pdisinc", "disposable income"},
    {"psav", "personal saving"},
    {"gsav", "government saving"},
    {"bsav", "business saving"},
    {"RoWsav", "rest-of-world saving"},
    {"capstk", "capital stock"},
    // Totals of the macro bank that the accounts above add up from vectors.
    {"pcetot", "consumption"},
    {"invtot", "investment"},
    {"govtot", "government"},
    {"extot", "exports"},
    {"imtot", "imports"},
};

const char* LabelOf(const std::string& key) {
  for (const MacroLabel& m : kMacroLabels)
    if (key == m.key) return m.label;
  return nullptr;
}

// The key has to be in kMacroLabels: for another one LabelOf gives null, from which a std::string
// label cannot be made.
void Add(ResultGroup* group, const std::string& key, std::vector<double> values) {
  AddLine(group, key, LabelOf(key), std::move(values));
}

}  // namespace

ResultGroup GdpAccounts(const RunOutputs& run) {
  ResultGroup g{"GDP and its components", kBaseYearPrices, {}};
  std::vector<double> fd = run.Sum("fd"), im = run.Sum("im");
  std::vector<double> gdp;
  // GDP is fd less im, year by year: 1200 and 200 give 1000. When either vector is absent its sum
  // is empty, the loop adds nothing and the gdp line is dropped.
  for (size_t i = 0; i < fd.size() && i < im.size(); ++i) gdp.push_back(fd[i] - im[i]);
  Add(&g, "gdp", gdp);
  Add(&g, "pce:sum", run.Sum("pce"));
  Add(&g, "inv:sum", run.Sum("inv"));
  Add(&g, "gov:sum", run.Sum("gov"));
  Add(&g, "ex:sum", run.Sum("ex"));
  Add(&g, "im:sum", im);
  return g;
}

ResultGroup IncomeAndSaving(const RunOutputs& run) {
  ResultGroup g{"Disposable income and saving", kBaseYearPrices, {}};
  for (const char* key : {"pdisinc", "psav", "gsav", "bsav", "RoWsav"})
    Add(&g, key, run.Series(key));
  return g;
}

ResultGroup CapitalStock(const RunOutputs& run) {
  ResultGroup g{"Capital stock", kBaseYearPrices, {}};
  Add(&g, "capstk", run.Series("capstk"));
  return g;
}

// The whole column name is tried first, so pce:sum is plain "consumption", while out:sum, absent
// from that table, becomes "output, all sectors". With titles loaded, out:3 takes the third
// sector's name; without them it reads "output: sector 3". An unknown column comes back as its own
// label with no unit.
VariableWords DescribeVariable(const std::string& column, const std::vector<SectorTitle>& sectors) {
  if (const char* label = LabelOf(column)) return {label, kBaseYearPrices};
  const size_t colon = column.find(':');
  const std::string name = column.substr(0, colon);
  for (const SectorVector& v : SectorVectors()) {
    if (name != v.key || colon == std::string::npos) continue;
    const std::string element = column.substr(colon + 1);
    if (element == "sum") return {std::string(v.what) + ", all sectors", v.unit};
    char* end = nullptr;
    long k = std::strtol(element.c_str(), &end, 10);
    // The number must take up the whole element, so 3x is not read as 3; an empty element gives 0
    // and fails the lower bound.
    const bool named = *end == '\0' && k >= 1 && static_cast<size_t>(k) <= sectors.size();
    return {std::string(v.what) + ": " +
                (named ? sectors[static_cast<size_t>(k - 1)].name : "sector " + element),
            v.unit};
  }
  return {column, ""};
}

std::vector<ResultGroup> MacroGroups(const RunOutputs& run) {
  std::vector<ResultGroup> groups = {GdpAccounts(run), IncomeAndSaving(run), CapitalStock(run)};
  groups.erase(std::remove_if(groups.begin(), groups.end(),
                              [](const ResultGroup& g) { return g.lines.empty(); }),
               groups.end());
  return groups;
}

const std::vector<SectorVector>& SectorVectors() {
  static const std::vector<SectorVector> vectors = {
      {"out", "Output by sector", "output", kBaseYearPrices},
      {"pce", "Consumption by sector", "consumption", kBaseYearPrices},
      {"im", "Imports by sector", "imports", kBaseYearPrices},
      {"prices", "Prices by sector", "price", "price per unit of output"},
  };
  return vectors;
}

std::vector<double> GrowthRates(const std::vector<double>& values) {
  std::vector<double> rates;
  for (size_t i = 0; i < values.size(); ++i) {
    double before = i ? values[i - 1] : NAN;
    // A rate needs two finite values and a nonzero base. The list 200, 210 gives NaN and 5, so
    // rates stay in step with the years.
    bool none = !std::isfinite(before) || !std::isfinite(values[i]) || before == 0;
    rates.push_back(none ? NAN : (values[i] / before - 1) * 100);
  }
  return rates;
}

int DecimalsFor(const std::vector<double>& values) {
  double top = 0;
  for (double v : values)
    if (std::isfinite(v)) top = std::max(top, std::fabs(v));
  // One choice serves the whole list, by its largest magnitude: 250 gives 1 decimal, 12 gives 2
  // and 0.8 gives 3, as does a list without finite values.
  return top >= 100 ? 1 : top >= 1 ? 2 : 3;
}

// With one decimal, -0.04 is printed as -0.0 and loses its sign, because no digit other than 0 is
// left.
std::string Cell(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // "-0.0" reads as a fall where there is none.
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

std::vector<double> RunYears(const RunOutputs& run) {
  std::vector<double> x;
  for (int y = run.firstYear; y <= run.lastYear; ++y) x.push_back(y);
  return x;
}

std::vector<ChartMark> RunMarks(const RunOutputs& run) {
  const std::string f = std::to_string(run.forecastYear);
  // Two marks at the same year would fall on one spot, so they share a label.
  if (run.lastDataYear == run.forecastYear)
    return {{static_cast<double>(run.forecastYear), "last data and forecast year " + f}};
  return {{static_cast<double>(run.lastDataYear), "last data " + std::to_string(run.lastDataYear)},
          {static_cast<double>(run.forecastYear), "forecast " + f}};
}

Chart RunChart(const RunOutputs& run, const std::string& title, const std::string& unit) {
  Chart chart;
  chart.title = title;
  chart.unit = unit;
  chart.x = RunYears(run);
  chart.marks = RunMarks(run);
  chart.shadeFrom = run.forecastYear;
  return chart;
}

std::string YearMark(const RunOutputs& run, int year) {
  if (year == run.lastDataYear && year == run.forecastYear) return "last data, forecast year";
  if (year == run.lastDataYear) return "last data";
  if (year == run.forecastYear) return "forecast year";
  return "";
}

std::string YearClass(const RunOutputs& run, int year) {
  if (year == run.forecastYear) return "forecast";
  if (year == run.lastDataYear) return "lastdata";
  return "";
}

std::vector<int> ElementsBySize(const RunOutputs& run, const std::string& name,
                                const std::string& by) {
  int n = run.VectorLength(name);
  // The elements of by can order those of name only when both have the same count; otherwise name
  // orders itself.
  const std::string& order = run.VectorLength(by) == n ? by : name;
  std::vector<std::pair<double, int>> sized;
  // back() takes the run's last year and needs at least one year, which ReadRunOutputs ensures by
  // refusing a last year before the first.
  for (int k = 1; k <= n; ++k) {
    // To the six digits a 32-bit value holds, so that values apart only by
    // rounding (prices that all stay at 1) keep the sectors' order.
    double v = run.Element(order, k).back();
    // Sizes are negated so that an ascending sort puts the largest first; missing and zero values
    // stay at 0 and go last. Last-year values 5, 20 and NaN become -5, -20 and 0, giving the order
    // 2, 1, 3.
    double size = 0;
    if (std::isfinite(v) && v != 0) {
      char digits[32];
      std::snprintf(digits, sizeof digits, "%.5e", std::fabs(v));
      size = -std::strtod(digits, nullptr);
    }
    sized.push_back({size, k});
  }
  // The comparison looks at size alone, so it takes a stable sort to leave equal elements in
  // ascending k.
  std::stable_sort(sized.begin(), sized.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> out;
  for (const auto& s : sized) out.push_back(s.second);
  return out;
}

// A vector outside SectorVectors keeps its own name as the first part of the label.
std::string SectorElementLabel(const RunOutputs& run, const std::string& name, int k) {
  std::string what = name;
  for (const SectorVector& v : SectorVectors())
    if (name == v.key) what = v.what;
  return what + ": " + run.ElementName(run.VectorLength(name), k);
}
