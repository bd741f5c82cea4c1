/*
 * Compares a base run with the shock runs beside it and reports the differences as text, CSV, HTML
 * or workbook sheets. CollectMultipliers comes first: it resolves the wanted series in the base
 * run, then for each complete shock run works out the shock's size and pairs shocked with base
 * values by position. The report functions only read the resulting MultiplierSet and take their
 * figures from Response, PerShock and Cumulative. NAN marks an unknown value throughout, and a
 * shock whose size is not finite is charted as plain differences.
 */
#include "analysis/multipliers.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/csv.h"
#include "formats/file_util.h"
#include "images/bank_image.h"
#include "replicate/run_folder.h"
#include "replicate/shock_runs.h"
#include "report/html_page.h"
#include "report/run_outputs.h"
#include "report/run_results.h"
#include "report/svg_chart.h"
#include "report/text_table.h"

namespace {

// A number in words: four significant digits.
std::string Short(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// The lines `spec` stands for, values from `run`; 2 with *err when it names nothing.
int ResolveSpec(const RunOutputs& run, const std::string& spec, std::vector<ResponseLine>* lines,
                std::string* err) {
  // The accounts are compared with the whole spec before it is split, because their keys can hold
  // a colon themselves, as pce:sum does. A match here also wins over a bank series or vector of
  // the same name.
  for (const ResultLine& l : GdpAccounts(run).lines) {
    if (l.key != spec) continue;
    lines->push_back({l.key, l.label, false, l.values, {}});
    return 0;
  }
  const size_t colon = spec.find(':');
  const std::string name = spec.substr(0, colon);
  // Only a name without a colon can be a bank series; an empty series means there is none, and the
  // search goes on to the vectors.
  if (colon == std::string::npos) {
    std::vector<double> series = run.Series(name);
    if (!series.empty()) {
      lines->push_back({name, name, false, series, {}});
      return 0;
    }
  }
  const int n = run.VectorLength(name);
  const std::string rest = colon == std::string::npos ? "" : spec.substr(colon + 1);
  long k = 0;
  // A bare vector name expands to one line per element, with keys out:1, out:2 and so on. The
  // `true` marks them as elements, which the reports chart apart from totals.
  if (n > 0 && colon == std::string::npos) {
    for (int j = 1; j <= n; ++j)
      lines->push_back({name + ":" + std::to_string(j),
                        SectorElementLabel(run, name, j),
                        true,
                        run.Element(name, j),
                        {}});
    return 0;
  }
  if (n > 0 && rest == "sum") {
    lines->push_back(
        {spec, name == "out" ? "total output" : "sum of " + name, false, run.Sum(name), {}});
    return 0;
  }
  // K counts from 1, and ParseInteger is given the range 1 to n, so a K outside the vector ends in
  // the message below.
  if (n > 0 && ParseInteger(rest, 1, n, &k)) {
    lines->push_back({spec,
                      SectorElementLabel(run, name, static_cast<int>(k)),
                      true,
                      run.Element(name, static_cast<int>(k)),
                      {}});
    return 0;
  }
  if (n > 0) {
    *err = "cannot read " + spec + ": give " + name + ", " + name + ":K with K from 1 to " +
           std::to_string(n) + ", or " + name + ":sum";
    return 2;
  }
  *err = "cannot take " + spec +
         ": it is not a line of the GDP accounts (gdp, pce:sum, "
         "inv:sum, gov:sum, ex:sum, im:sum), " +
         (run.bankPath.empty() ? std::string("the run has no macro bank, ")
                               : "nor a series of " + run.bankPath + ".bnk, ") +
         "nor a vector of " + run.vamPath + "; give names separated by commas";
  return 2;
}

// Appends the lines of each spec in order and stops at the first that fails. The same specs on
// runs with the same vectors give the same lines in the same order, which CollectMultipliers
// relies on to pair them.
int ResolveLines(const RunOutputs& run, const std::vector<std::string>& specs,
                 std::vector<ResponseLine>* lines, std::string* err) {
  for (const std::string& spec : specs)
    if (int status = ResolveSpec(run, spec, lines, err); status != 0) return status;
  return 0;
}

// Gives NAN for a year outside the series instead of reading past it: with three values from 2020,
// 2022 is index 2 and 2023 is NAN.
double At(const std::vector<double>& v, int firstYear, int year) {
  long i = year - firstYear;
  return i >= 0 && i < static_cast<long>(v.size()) ? v[static_cast<size_t>(i)] : NAN;
}

// The shock's size from its fix and the base run's level of what it fixes in
// its first year.
void SizeShock(const RunOutputs& base, const Shock& shock, ShockResponse* r) {
  // Both sizes start as NAN and stay so on the early returns and for types without a fixed amount;
  // PerShock then gives NAN too.
  r->unit = NAN;
  r->percent = NAN;
  char type = 0;
  float value = 0;
  std::string target;
  double level = NAN;
  bool levelType = false;
  if (shock.isMacro) {
    const MacroFixText& m = shock.macro;
    type = m.type;
    target = m.series;
    // Without a first year and a value there is nothing to measure, so only the description is set
    // and r->year is left alone.
    if (m.type == 'r' || m.fromYear < 0 || m.values.empty()) {
      r->what = "a fix of type " + std::string(1, m.type) + " on " + m.series;
      return;
    }
    r->year = m.fromYear;
    value = m.values[0];
    level = At(base.Series(m.series), base.firstYear, r->year);
    // For macro fixes the level types are listed here; for vector fixes, below, the types that are
    // not levels are listed instead, so an unlisted letter is treated differently in the two.
    levelType = std::string("gios").find(type) != std::string::npos;
  } else {
    const VectorFixText& v = shock.vector;
    type = v.type;
    r->year = v.fromYear;
    value = v.values.empty() ? NAN : v.values[0];
    target = v.variable + (v.isGroup ? " " + v.group : ":" + std::to_string(v.sector));
    // The level is known for a single sector or for the group "all", which is the vector's sum.
    // For another group it stays NAN, so a fix that multiplies still has its percent but no unit
    // size.
    if (!v.isGroup)
      level = At(base.Element(v.variable, v.sector), base.firstYear, r->year);
    else if (v.group == "all")
      level = At(base.Sum(v.variable), base.firstYear, r->year);
    levelType = std::string("mcnwtefh").find(type) == std::string::npos;
  }
  const std::string in = " in " + std::to_string(r->year);
  // Also catches a vector fix with no values, whose value was set to NAN above.
  if (IsMissingValue(value) || !std::isfinite(value)) {
    r->what = target + ": no value" + in;
    return;
  }
  // Percents are taken over the absolute level, so that an addition to a negative level keeps its
  // sign.
  const double b = std::fabs(level);
  // Adding 5 to a level of 200 gives unit 5 and percent 2.5. The unit size does not need the
  // level, the percent does.
  if (type == 'c') {
    r->unit = value;
    r->percent = b > 0 ? value / b * 100 : NAN;
    r->what = "adds " + TableValue(value) + " to " + target + in;
  } else if (type == 'm') {
    // A factor of 1.5 on a level of 200 gives unit 100 and percent 50.
    r->unit = (value - 1.0) * level;
    r->percent = (value - 1.0) * 100;
    r->what = "multiplies " + target + " by " + TableValue(value) + in + " (a change of " +
              Short(r->unit) + ", " + Short(r->percent) + " per cent)";
  } else if (levelType) {
    // Setting a level of 200 to 210 gives unit 10 and percent 5.
    r->unit = value - level;
    r->percent = b > 0 ? (value - level) / b * 100 : NAN;
    r->what = "sets " + target + " to " + TableValue(value) + in + " (a change of " +
              Short(r->unit) + ")";
  } else {
    r->what = "a fix of type " + std::string(1, type) + " on " + target + in +
              "; its size is no fixed amount, so only the differences are given";
  }
}

// The numbered folders of `dir` named shock-NNN.
bool ListShocks(const std::string& dir, std::vector<long>* numbers, std::string* err) {
  // The handle is closed on the one path that leaves the loop; a return added inside the loop
  // would have to close it as well.
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    *err = "cannot read the folder " + dir + ": " + std::strerror(errno) +
           "; give the folder that kivo-data shock wrote (its --out)";
    return false;
  }
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name.size() < 9 || name.compare(0, 6, "shock-") != 0) continue;
    long k = 0;
    // The lower bound of 1 keeps out number 0, the base run's folder. Turning the number back into
    // a name rejects other spellings of it, so a number is not taken from two folders.
    if (ParseInteger(name.substr(6), 1, 999, &k) && ShockFolderName(k) == name)
      numbers->push_back(k);
  }
  closedir(d);
  // readdir gives entries in no set order; sorting keeps the reports in the order of the shock
  // numbers.
  std::sort(numbers->begin(), numbers->end());
  return true;
}

// Returns -1 when the folder has no readable marker, without setting *err, so the caller decides
// whether that matters; 0 when the run is read; 1 with *err when the marker is there but the
// outputs cannot be read.
int ReadRun(const std::string& folder, RunOutputs* run, std::string* err) {
  ReplicationMarker marker;
  if (!ReadReplicationMarker(folder, &marker)) return -1;
  return ReadRunOutputs(folder, marker.config, run, err) ? 0 : 1;
}

}  // namespace

// Divides by the absolute base so that the percent has the sign of the difference: base -50 and
// shocked -40 give +10, or +20 per cent. A zero or missing base has no percent and gives NAN.
double ShockResponse::Response(const ResponseLine& l, size_t i, bool inPercent) const {
  double d = l.shocked[i] - l.base[i];
  if (!inPercent) return d;
  return std::isfinite(l.base[i]) && l.base[i] != 0 ? d / std::fabs(l.base[i]) * 100 : NAN;
}

// Sets percent against percent and units against units: a response of 2 per cent to a shock of 5
// per cent is 0.4. A zero or unknown size gives NAN.
double ShockResponse::PerShock(const ResponseLine& l, size_t i, bool inPercent) const {
  double size = inPercent ? percent : unit;
  return std::isfinite(size) && size != 0 ? Response(l, i, inPercent) / size : NAN;
}

// Sums from the run's first year, not the shock's, through index i inclusive. Years without a
// finite response are left out, so one gap does not turn the later sums into NAN. In percent it
// adds up the yearly percents, which is not the percent of the summed levels.
double ShockResponse::Cumulative(const ResponseLine& l, size_t i, bool inPercent) const {
  double sum = 0;
  for (size_t k = 0; k <= i; ++k)
    if (std::isfinite(Response(l, k, inPercent))) sum += Response(l, k, inPercent);
  return sum;
}

// Returns 0, or 1 when the folder or a run cannot be used, or 2 when a spec names nothing in the
// base run. *set is filled along the way, so after a failure it may hold part of the result.
int CollectMultipliers(const std::string& dir, const MultiplierOptions& options, MultiplierSet* set,
                       std::string* err) {
  set->dir = dir;
  set->percent = options.percent;
  std::vector<long> numbers;
  if (!ListShocks(dir, &numbers, err)) return 1;
  RunOutputs base;
  const std::string baseFolder = dir + "/" + ShockFolderName(0);
  int status = ReadRun(baseFolder, &base, err);
  if (status < 0) {
    *err = baseFolder + " holds no complete base run (with " + kReplicationMarker +
           "); make the runs with kivo-data shock";
    return 1;
  }
  if (status != 0) return 1;
  set->title = base.title;
  set->firstYear = base.firstYear;
  set->lastYear = base.lastYear;
  std::vector<std::string> specs = options.series;
  // By default the GDP accounts come first, and then, if the run has the vector, total output and
  // one line per sector. The order matters: MultiplierText shows only the first line by year.
  if (specs.empty()) {
    for (const ResultLine& l : GdpAccounts(base).lines) specs.push_back(l.key);
    if (base.VectorLength("out") > 0) specs.insert(specs.end(), {"out:sum", "out"});
  }
  std::vector<ResponseLine> lines;
  // Resolved once, before the loop, so that a wrong name is reported against the base run; the
  // result is the template for every shock.
  if (int s = ResolveLines(base, specs, &lines, err); s != 0) return s;
  for (long k : numbers) {
    const std::string folder = dir + "/" + ShockFolderName(k);
    RunOutputs run;
    status = ReadRun(folder, &run, err);
    // A shock run without its marker is noted by name and passed over, whereas one that has the
    // marker but cannot be read ends the collection.
    if (status < 0) {
      set->incomplete.push_back(ShockFolderName(k));
      continue;
    }
    if (status != 0) return 1;
    // Values are paired by index, so index i has to mean the same year in both runs.
    if (run.firstYear != base.firstYear || run.lastYear != base.lastYear) {
      *err = folder + " covers other years than " + baseFolder + "; make the runs again";
      return 1;
    }
    ShockResponse r;
    r.number = k;
    std::string text;
    if (!ReadWholeFile(folder + "/" + kShockFile, &text, err)) return 1;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    r.text = text;
    Shock shock;
    if (ReadShock(text, k, &shock, err) != 0) {
      *err = folder + "/" + kShockFile + ": " + *err;
      return 1;
    }
    // Measured on the base run, since the size of a shock is its distance from the level without
    // it.
    SizeShock(base, shock, &r);
    std::vector<ResponseLine> shocked;
    if (ResolveLines(run, specs, &shocked, err) != 0 || shocked.size() != lines.size()) {
      *err = folder + ": " + *err + "; the runs do not match";
      return 1;
    }
    // The copy brings keys, labels and base values. ResolveLines puts a run's values in `base`
    // whichever run it reads, so the shocked run's go from there into `shocked`.
    r.lines = lines;
    for (size_t i = 0; i < lines.size(); ++i) r.lines[i].shocked = shocked[i].base;
    set->shocks.push_back(std::move(r));
  }
  if (set->shocks.empty()) {
    *err = dir + " holds no complete shock run (a folder shock-NNN with " + kReplicationMarker +
           "); make them with kivo-data shock";
    return 1;
  }
  return 0;
}

namespace {

std::string PerWord(bool percent) {
  return percent ? "per 1% of the shock" : "per unit";
}

std::string Heading(const MultiplierSet& set) {
  // No folder names: the same runs give the same bytes wherever they are.
  return "Responses to " + std::to_string(set.shocks.size()) + " shock" +
         (set.shocks.size() == 1 ? "" : "s") + " around the base run of " + set.title +
         ": shocked run - base run" +
         (set.percent ? ", in percent of the base, per percent of the shock"
                      : ", and per unit of the shock") +
         ".\n";
}

std::string ShockTitle(const ShockResponse& r) {
  return "Shock " + std::to_string(r.number) + ": " + r.text + " (" + r.what + ")";
}

// The impact table: every line in the shock's first year.
std::vector<std::vector<std::string>> ImpactRows(const MultiplierSet& set, const ShockResponse& r) {
  // The first row is the header, and its wording follows set.percent just as the cells do.
  std::vector<std::vector<std::string>> rows = {{"series", "base", "shocked",
                                                 set.percent ? "difference %" : "difference",
                                                 PerWord(set.percent)}};
  const int year = r.year > 0 ? r.year : set.firstYear;
  const size_t i = static_cast<size_t>(year - set.firstYear);
  for (const ResponseLine& l : r.lines)
    rows.push_back({l.label, TableValue(l.base[i]), TableValue(l.shocked[i]),
                    TableValue(r.Response(l, i, set.percent)),
                    TableValue(r.PerShock(l, i, set.percent))});
  return rows;
}

// Falls back to the first year when the shock's year is unknown or outside the run, so that an
// index made from the result does not go negative.
int ImpactYear(const MultiplierSet& set, const ShockResponse& r) {
  return r.year >= set.firstYear && r.year <= set.lastYear ? r.year : set.firstYear;
}

// One line by year from the shock's first year.
std::vector<std::vector<std::string>> ByYearRows(const MultiplierSet& set, const ShockResponse& r,
                                                 const ResponseLine& l) {
  const std::string per = PerWord(set.percent);
  std::vector<std::vector<std::string>> rows = {{"year",
                                                 set.percent ? "difference %" : "difference", per,
                                                 "cumulative", "cumulative " + per}};
  // Cumulative responses are divided here, by the same size that PerShock picks, because PerShock
  // covers single years only.
  const double size = set.percent ? r.percent : r.unit;
  for (int y = ImpactYear(set, r); y <= set.lastYear; ++y) {
    const size_t i = static_cast<size_t>(y - set.firstYear);
    // The table starts in the impact year but the sum does not: for a run from 2020 and a shock in
    // 2022, the first row already adds up 2020 to 2022.
    const double cumulative = r.Cumulative(l, i, set.percent);
    rows.push_back({std::to_string(y), TableValue(r.Response(l, i, set.percent)),
                    TableValue(r.PerShock(l, i, set.percent)), TableValue(cumulative),
                    TableValue(std::isfinite(size) && size != 0 ? cumulative / size : NAN)});
  }
  return rows;
}

}  // namespace

std::string MultiplierImpactText(const MultiplierSet& set) {
  std::string out = Heading(set);
  for (const ShockResponse& r : set.shocks)
    out += "\n" + ShockTitle(r) + "\nImpact in " + std::to_string(ImpactYear(set, r)) + ":\n" +
           FormatTable(ImpactRows(set, r), {0});
  return out;
}

// Adds to the impact tables one table by year for each shock, for its first line only; the full
// set of lines by year is in the CSV, HTML and sheets.
std::string MultiplierText(const MultiplierSet& set) {
  std::string out = MultiplierImpactText(set);
  for (const ShockResponse& r : set.shocks) {
    if (r.lines.empty()) continue;
    out += "\n" + ShockTitle(r) + "\n" + r.lines[0].label + " by year:\n" +
           FormatTable(ByYearRows(set, r, r.lines[0]));
  }
  return out;
}

// Ignores set.percent: each row carries both units and percents. It covers the years from the
// start of the run, also those before the shock, with the cumulative columns in units.
std::string MultiplierCsv(const MultiplierSet& set) {
  std::string out = CsvLine({"shock", "fix", "series", "label", "year", "base", "shocked",
                             "difference", "percent difference", "per unit", "per percent",
                             "cumulative", "cumulative per unit"});
  for (const ShockResponse& r : set.shocks) {
    for (const ResponseLine& l : r.lines) {
      for (size_t i = 0; i < l.base.size(); ++i) {
        const double cumulative = r.Cumulative(l, i, false);
        out +=
            CsvLine({std::to_string(r.number), r.text, l.key, l.label,
                     std::to_string(set.firstYear + static_cast<int>(i)), CsvValue(l.base[i]),
                     CsvValue(l.shocked[i]), CsvValue(r.Response(l, i, false)),
                     CsvValue(r.Response(l, i, true)), CsvValue(r.PerShock(l, i, false)),
                     CsvValue(r.PerShock(l, i, true)), CsvValue(cumulative),
                     CsvValue(std::isfinite(r.unit) && r.unit != 0 ? cumulative / r.unit : NAN)});
      }
    }
  }
  return out;
}

std::string MultiplierHtml(const MultiplierSet& set) {
  constexpr size_t kChartedSectors = 8;
  std::string html = HtmlPageStart("Kivo multipliers: " + set.title);
  html += "<h1>Multipliers</h1>\n<p class=\"note\">" + XmlEscape(Heading(set)) + "</p>\n";
  for (const ShockResponse& r : set.shocks) {
    const int from = ImpactYear(set, r);
    html += "<h2 id=\"shock" + std::to_string(r.number) + "\">" + XmlEscape(ShockTitle(r)) +
            "</h2>\n<p class=\"note\">Impact in " + std::to_string(from) + ":</p>\n" +
            HtmlTable(ImpactRows(set, r), {}, 1);
    Chart totals, sectors;
    totals.title = r.text + ": responses";
    sectors.title = r.text + ": the sectors that respond most";
    // One choice for the whole shock: if its size is not finite, the charts and the table by year
    // show plain differences, as the per-shock values would all be NAN.
    const bool perShock = std::isfinite(set.percent ? r.percent : r.unit);
    totals.unit = sectors.unit =
        perShock ? PerWord(set.percent) : (set.percent ? "difference in %" : "difference");
    for (int y = from; y <= set.lastYear; ++y) {
      totals.x.push_back(y);
      sectors.x.push_back(y);
    }
    // Starts at the impact year like the x values above, so that points and years stay matched.
    auto values = [&](const ResponseLine& l) {
      std::vector<double> v;
      for (int y = from; y <= set.lastYear; ++y) {
        const size_t i = static_cast<size_t>(y - set.firstYear);
        v.push_back(perShock ? r.PerShock(l, i, set.percent) : r.Response(l, i, set.percent));
      }
      return v;
    };
    // Holds pointers into r.lines, which stays unchanged while they are in use.
    std::vector<const ResponseLine*> elements;
    for (const ResponseLine& l : r.lines) {
      if (l.element) {
        elements.push_back(&l);
      } else {
        totals.series.push_back({ChartSeries::Kind::kLine, l.label, values(l), {}, -1});
      }
    }
    const size_t i = static_cast<size_t>(from - set.firstYear);
    // Ranks by the size of the response in the impact year, whatever its sign: -3 comes before 2.
    // A response that is not finite counts as -1 and so goes last, which also keeps NaN out of the
    // comparison, where it would break the ordering std::stable_sort requires. Equal responses
    // keep their order in r.lines.
    std::stable_sort(elements.begin(), elements.end(),
                     [&](const ResponseLine* a, const ResponseLine* b) {
                       double x = std::fabs(r.Response(*a, i, set.percent));
                       double y = std::fabs(r.Response(*b, i, set.percent));
                       return (std::isfinite(x) ? x : -1) > (std::isfinite(y) ? y : -1);
                     });
    // Only the chart is limited to the first eight; the table by year below has a column for every
    // line.
    for (size_t k = 0; k < elements.size() && k < kChartedSectors; ++k)
      sectors.series.push_back(
          {ChartSeries::Kind::kLine, elements[k]->label, values(*elements[k]), {}, -1});
    if (!totals.series.empty()) html += SvgChart(totals);
    if (!sectors.series.empty()) html += SvgChart(sectors);
    std::vector<std::vector<std::string>> rows(1, {"year"});
    for (const ResponseLine& l : r.lines) rows[0].push_back(l.label);
    for (int y = from; y <= set.lastYear; ++y) {
      const size_t at = static_cast<size_t>(y - set.firstYear);
      std::vector<std::string> row = {std::to_string(y)};
      for (const ResponseLine& l : r.lines)
        row.push_back(
            TableValue(perShock ? r.PerShock(l, at, set.percent) : r.Response(l, at, set.percent)));
      rows.push_back(std::move(row));
    }
    html += "<p class=\"note\">By year, " +
            XmlEscape(perShock ? PerWord(set.percent) : std::string("differences")) + ":</p>\n" +
            HtmlTable(rows, {}, 1);
  }
  return WithContents(html + HtmlPageEnd());
}

// Gives one "Impact" sheet with a row for each shock and line, then one sheet per shock with a row
// per year and a column per line.
std::vector<XlsxSheet> MultiplierSheets(const MultiplierSet& set) {
  std::vector<XlsxSheet> sheets;
  const std::string per = PerWord(set.percent);
  XlsxSheet impact;
  impact.name = "Impact";
  impact.notes = {Heading(set)};
  impact.header = {"shock",
                   "fix",
                   "year",
                   "series",
                   "base",
                   "shocked",
                   set.percent ? "difference %" : "difference",
                   per};
  // One format for each header column, in the same order; a column added to one has to be added to
  // the other and to the rows below.
  impact.formats = {"0", "", "0", "", "0.00", "0.00", "0.0000", "0.0000"};
  impact.frozenColumns = 2;
  for (const ShockResponse& r : set.shocks) {
    const int year = ImpactYear(set, r);
    const size_t i = static_cast<size_t>(year - set.firstYear);
    for (const ResponseLine& l : r.lines)
      impact.rows.push_back({XlsxNumber(static_cast<double>(r.number)), XlsxText(r.text),
                             XlsxNumber(year), XlsxText(l.label), XlsxNumber(l.base[i]),
                             XlsxNumber(l.shocked[i]), XlsxNumber(r.Response(l, i, set.percent)),
                             XlsxNumber(r.PerShock(l, i, set.percent))});
  }
  sheets.push_back(std::move(impact));
  for (const ShockResponse& r : set.shocks) {
    const bool perShock = std::isfinite(set.percent ? r.percent : r.unit);
    XlsxSheet sheet;
    sheet.name = "Shock " + std::to_string(r.number);
    sheet.notes = {ShockTitle(r), perShock ? "Responses " + per + " by year."
                                           : "Differences by year (the shock's size is unknown)."};
    sheet.header = {"year"};
    sheet.formats = {"0"};
    sheet.frozenColumns = 1;
    XlsxChart chart;
    chart.title = r.text;
    chart.valueAxis = perShock ? per : "difference";
    for (size_t c = 0; c < r.lines.size(); ++c) {
      sheet.header.push_back(r.lines[c].label);
      sheet.formats.push_back("0.0000");
      // Column 0 is the year, so line c is in column c + 1. Sector elements get a column but are
      // kept off the chart.
      if (!r.lines[c].element) chart.columns.push_back(c + 1);
    }
    for (int y = ImpactYear(set, r); y <= set.lastYear; ++y) {
      const size_t i = static_cast<size_t>(y - set.firstYear);
      std::vector<XlsxCell> row = {XlsxNumber(y)};
      for (const ResponseLine& l : r.lines)
        row.push_back(
            XlsxNumber(perShock ? r.PerShock(l, i, set.percent) : r.Response(l, i, set.percent)));
      sheet.rows.push_back(std::move(row));
    }
    // With only sector elements asked for, no column is charted, and the sheet goes without a
    // chart.
    if (!chart.columns.empty()) sheet.charts.push_back(chart);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}
