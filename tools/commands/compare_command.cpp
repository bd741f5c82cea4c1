/*
 * Compares two runs variable by variable and gives the result as text, CSV, a web page or a
 * workbook. Compare reads both folders, CompareRuns pairs their series into the lines of a
 * Comparison, and the writers draw on those lines through common helpers that group, sort and
 * tabulate them. A Comparison points to the two runs and the helpers return pointers into its
 * lines, so the runs must outlive it and its vectors must stay unchanged while a writer works.
 * Percentages and cumulative sums are worked out from the levels at each call.
 */
#include "commands/compare_command.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "formats/csv.h"
#include "report/html_page.h"
#include "report/run_fixes.h"
#include "report/run_results.h"
#include "report/svg_chart.h"
#include "report/text_table.h"
#include "report/xlsx_workbook.h"

namespace {

// Sector tables in text and sector charts show this many sectors of each
// vector, those that moved most; CSV and the HTML tables hold them all.
constexpr size_t kShownSectors = 10;
constexpr size_t kChartedSectors = 8;
// Percent differences this small come from rounding the stored 32-bit values.
constexpr double kPercentRounding = 100 * 16 * FLT_EPSILON;

// A percentage is not finite when the base is 0 or a value is missing. It shows as a dash, since 0
// would read as no change.
std::string Percent(double p) {
  return std::isfinite(p) ? Cell(p, 2) : "-";
}

// The year of the largest percent difference (by size), -1 when none.
int LargestPercentAt(const ComparedLine& l) {
  // The size decides, not the sign: with 2, -3 and 1 percent the second year wins. A later year
  // has to exceed the best so far by more than 1e-4, so 2.00000 followed by 2.00005 keeps the
  // first. Years without a percentage are passed over.
  int at = -1;
  for (size_t i = 0; i < l.base.size(); ++i) {
    double p = l.Percent(i);
    // The first of equal ones, the rounding of 32-bit values aside.
    if (std::isfinite(p) &&
        (at < 0 || std::fabs(p) > std::fabs(l.Percent(static_cast<size_t>(at))) + 1e-4))
      at = static_cast<int>(i);
  }
  return at;
}

// The lines of one group, in order.
std::vector<const ComparedLine*> InGroup(const std::vector<ComparedLine>& lines,
                                         const std::string& group) {
  // These are pointers into `lines`, valid only while that vector is neither changed nor
  // destroyed; a temporary must not be passed.
  std::vector<const ComparedLine*> out;
  for (const ComparedLine& l : lines)
    if (l.group == group) out.push_back(&l);
  return out;
}

// The group names in the order of their first appearance, which sets the order of the sections and
// sheets.
std::vector<std::string> Groups(const std::vector<ComparedLine>& lines) {
  std::vector<std::string> groups;
  for (const ComparedLine& l : lines)
    if (std::find(groups.begin(), groups.end(), l.group) == groups.end()) groups.push_back(l.group);
  return groups;
}

// The group's lines by the size of their percent difference in the last
// year, largest first.
std::vector<const ComparedLine*> ByLastPercent(std::vector<const ComparedLine*> lines) {
  // -1 is below every real size, so a line without a percentage comes after one that did not move
  // (0). The index of the last year is base.size() - 1, so a line must hold at least one year.
  auto size = [](const ComparedLine* l) {
    double p = l->Percent(l->base.size() - 1);
    return std::isfinite(p) ? std::fabs(p) : -1.0;
  };
  // Stable, so that lines of equal size keep the order of the run: -3, 3 and 5 percent come out as
  // 5, -3, 3.
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const ComparedLine* a, const ComparedLine* b) { return size(a) > size(b); });
  return lines;
}

// The table of what moved: each macro line in the last year, its largest
// percent difference and its cumulative difference.
std::vector<std::vector<std::string>> Headline(const Comparison& c) {
  const RunOutputs& run = *c.base;
  const std::string last = std::to_string(run.lastYear);
  std::vector<std::vector<std::string>> rows = {{"variable", "base " + last, "alternative " + last,
                                                 "difference", "% difference", "largest %",
                                                 "in year", "cumulative difference"}};
  for (const ComparedLine& l : c.macro) {
    size_t i = l.base.size() - 1;
    // The decimals follow from the base's whole series and serve the levels and the differences
    // alike, so all figures of a row have the same precision.
    int d = DecimalsFor(l.base);
    // A line that never moved has its largest percentage, 0, in its first year with one; the year
    // is then shown as a dash because none stands out. A line without any percentage gets a dash
    // in both columns.
    int at = LargestPercentAt(l);
    rows.push_back(
        {l.label, Cell(l.base[i], d), Cell(l.alternative[i], d), Cell(l.Difference(i), d),
         Percent(l.Percent(i)), at < 0 ? "-" : Percent(l.Percent(static_cast<size_t>(at))),
         at < 0 || l.Percent(static_cast<size_t>(at)) == 0 ? "-"
                                                           : std::to_string(run.firstYear + at),
         Cell(l.Cumulative(i), d)});
  }
  return rows;
}

// One line by year: levels, difference, percent and cumulative difference.
std::vector<std::vector<std::string>> ByYear(const RunOutputs& run, const ComparedLine& l) {
  std::vector<std::vector<std::string>> rows = {
      {"year", "", "base", "alternative", "difference", "% difference", "cumulative difference"}};
  int d = DecimalsFor(l.base);
  for (size_t i = 0; i < l.base.size(); ++i) {
    int y = run.firstYear + static_cast<int>(i);
    rows.push_back({std::to_string(y), YearMark(run, y), Cell(l.base[i], d),
                    Cell(l.alternative[i], d), Cell(l.Difference(i), d), Percent(l.Percent(i)),
                    Cell(l.Cumulative(i), d)});
  }
  return rows;
}

// Sectors of one vector in the last year, those that moved most first.
std::vector<std::vector<std::string>> BySector(const std::vector<const ComparedLine*>& lines,
                                               size_t limit) {
  std::vector<std::vector<std::string>> rows = {
      {"sector", "base", "alternative", "difference", "% difference", "cumulative difference"}};
  // The decimals come from every line passed in, also those beyond the limit, so a shortened table
  // shows its figures as the full one does.
  std::vector<double> all;
  for (const ComparedLine* l : lines) all.insert(all.end(), l->base.begin(), l->base.end());
  int d = DecimalsFor(all);
  for (const ComparedLine* l : lines) {
    // The header counts as a row: with a limit of 10 the loop stops at 11 rows, ten of them
    // sectors. A limit of 0 leaves the header alone, which ComparisonSheets uses to get the column
    // names.
    if (rows.size() > limit) break;
    size_t i = l->base.size() - 1;
    rows.push_back({l->element, Cell(l->base[i], d), Cell(l->alternative[i], d),
                    Cell(l->Difference(i), d), Percent(l->Percent(i)), Cell(l->Cumulative(i), d)});
  }
  return rows;
}

// Every line ends in a newline, the last one too: the page and the workbook split this text at its
// newlines and depend on that. The years hold for both runs, as CompareRuns has checked; the
// forecast year is the base's.
std::string Folders(const Comparison& c) {
  return "Base: " + c.base->where + " (" + c.base->title +
         ")\nAlternative: " + c.alternative->where + " (" + c.alternative->title + ")\nYears " +
         std::to_string(c.base->firstYear) + "-" + std::to_string(c.base->lastYear) +
         ", forecast year " + std::to_string(c.base->forecastYear) +
         "; differences are alternative - base.\n";
}

// The line of the summary that names the fixes in force in one run and not
// in the other.
std::string FixesThatDiffer(const RunFixes& base, const RunFixes& alternative) {
  // Each call looks one way only, so both are needed. When both lists are empty, the base's count
  // of fixes can stand for the two runs.
  std::vector<const FixInForce*> onlyBase = FixesOnlyIn(base, alternative);
  std::vector<const FixInForce*> onlyAlternative = FixesOnlyIn(alternative, base);
  if (onlyBase.empty() && onlyAlternative.empty())
    return base.fixes.empty()
               ? "Fixes: neither run has any."
               : "Fixes: both runs have the same " + std::to_string(base.fixes.size()) + ".";
  auto list = [](const std::vector<const FixInForce*>& fixes) {
    if (fixes.empty()) return std::string("none");
    std::string s;
    for (const FixInForce* f : fixes) s += (s.empty() ? "" : "; ") + FixName(*f);
    return s;
  };
  return "Fixes that differ: the alternative alone has " + list(onlyAlternative) +
         "; the base alone has " + list(onlyBase) + ".";
}

// The same for the text table, one fix a line.
std::string FixesThatDifferText(const RunFixes& base, const RunFixes& alternative) {
  std::vector<const FixInForce*> onlyBase = FixesOnlyIn(base, alternative);
  std::vector<const FixInForce*> onlyAlternative = FixesOnlyIn(alternative, base);
  // Without a difference there is nothing to list, and the sentence of FixesThatDiffer serves here
  // too.
  if (onlyBase.empty() && onlyAlternative.empty()) return FixesThatDiffer(base, alternative) + "\n";
  std::string out = "Fixes that differ:\n";
  for (const FixInForce* f : onlyAlternative) out += "  alternative only: " + FixName(*f) + "\n";
  for (const FixInForce* f : onlyBase) out += "  base only: " + FixName(*f) + "\n";
  return out;
}

// Missing percentages stay in the series as NaN instead of being dropped, so that index i remains
// the i-th year of the run on a chart.
std::vector<double> Percents(const ComparedLine& l) {
  std::vector<double> p;
  for (size_t i = 0; i < l.base.size(); ++i) p.push_back(l.Percent(i));
  return p;
}

int Compare(const Invocation& inv) {
  RunOutputs base, alternative;
  std::string err;
  // Without --config each folder is read with the configuration of its own last run, so the two
  // may differ; with it, one file serves both. args[0] and args[1] exist because CompareCommand
  // asks for exactly two arguments.
  if (!ReadRunOutputs(inv.args[0], inv.get("config", LastRunConfig(inv.args[0])), &base, &err) ||
      !ReadRunOutputs(inv.args[1], inv.get("config", LastRunConfig(inv.args[1])), &alternative,
                      &err))
    return Failure(err);
  if (inv.has("csv") && inv.has("html"))
    return UsageError(*inv.command, "give --csv or --html, not both");
  // CompareRuns stores the addresses of `base` and `alternative`, which are locals here, so this
  // Comparison must not be kept beyond this function.
  Comparison c;
  if (!CompareRuns(base, alternative, &c, &err)) return Failure(err);
  // Both targets are checked before either output is built, so a refused file name ends the
  // command with nothing staged or written.
  if (inv.has("html") && !MayWritePage(inv.get("html"), "--html", &err)) return Failure(err);
  if (inv.has("xlsx") && !MayWriteWorkbook(inv.get("xlsx"), "--xlsx", &err)) return Failure(err);
  // The page and the workbook are staged together and committed once. If the workbook cannot be
  // made, the return comes before the commit and the page is not written either.
  PendingFiles files;
  if (inv.has("html")) {
    const std::string html = ComparisonHtml(c);
    files.Add(inv.get("html"), std::vector<uint8_t>(html.begin(), html.end()));
  }
  if (inv.has("xlsx")) {
    std::vector<uint8_t> book;
    if (!XlsxWorkbookBytes(ComparisonSheets(c), &book, &err)) return Failure(err);
    files.Add(inv.get("xlsx"), std::move(book));
  }
  if (inv.has("html") || inv.has("xlsx")) {
    // The files go first: a failed commit returns before any CSV is printed. --csv with --xlsx
    // gives both, the workbook in its file and the CSV on standard output, while --html or --xlsx
    // without --csv prints no table.
    if (int status = CommitFiles(&files); status != kOk) return status;
    if (!inv.has("csv")) return kOk;
  }
  const std::string text = inv.has("csv") ? ComparisonCsv(c) : ComparisonText(c);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

}  // namespace

double ComparedLine::Percent(size_t i) const {
  // A base of -200 and an alternative of -210 give -10 / 200 * 100 = -5 percent; divided by -200
  // it would be +5, against the sign of the difference. A base of 0 has no percentage, so the
  // result is NaN rather than an infinity.
  if (!std::isfinite(base[i]) || !std::isfinite(alternative[i]) || base[i] == 0) return NAN;
  // Of the base's size, so that the sign is that of the difference also for a
  // negative base (a deficit that deepens falls).
  return (alternative[i] - base[i]) / std::fabs(base[i]) * 100;
}

double ComparedLine::Cumulative(size_t i) const {
  // A year whose difference is missing adds nothing and does not spoil the later sums: differences
  // of 2, NaN and 3 give 2, 2 and 5. The sum starts from the first year at every call, so a table
  // by year costs the square of its number of years.
  double sum = 0;
  for (size_t k = 0; k <= i; ++k)
    if (std::isfinite(Difference(k))) sum += Difference(k);
  return sum;
}

bool CompareRuns(const RunOutputs& base, const RunOutputs& alternative, Comparison* c,
                 std::string* err) {
  // Everything later compares the two runs by index, so index i has to mean the same year in both.
  // An overlap of the years is not enough.
  if (base.firstYear != alternative.firstYear || base.lastYear != alternative.lastYear) {
    *err = "the runs cover different years: " + base.configPath + " " +
           std::to_string(base.firstYear) + "-" + std::to_string(base.lastYear) + ", " +
           alternative.configPath + " " + std::to_string(alternative.firstYear) + "-" +
           std::to_string(alternative.lastYear) + "; compare runs over the same years";
    return false;
  }
  // *c is filled as the work goes on: after a false return further down it already holds the macro
  // lines, so it is of use only when the result is true.
  c->base = &base;
  c->alternative = &alternative;
  // Lines are paired by group title and key, not by position. One that only one run has is left
  // out, and the order and the labels are those of the base.
  std::vector<ResultGroup> a = MacroGroups(alternative);
  for (const ResultGroup& g : MacroGroups(base)) {
    for (const ResultLine& l : g.lines)
      for (const ResultGroup& ga : a)
        for (const ResultLine& la : ga.lines)
          if (ga.title == g.title && la.key == l.key)
            c->macro.push_back({g.title, l.key, l.label, "", l.values, la.values});
  }
  for (const SectorVector& v : SectorVectors()) {
    int n = base.VectorLength(v.key);
    // A vector that either run lacks is skipped without an error. Two different lengths are an
    // error, because element k would not have to be the same sector in both runs.
    if (n == 0 || alternative.VectorLength(v.key) == 0) continue;
    if (alternative.VectorLength(v.key) != n) {
      *err = base.vamPath + " has " + std::to_string(n) + " elements of " + v.key + " but " +
             alternative.vamPath + " " + std::to_string(alternative.VectorLength(v.key)) +
             "; compare runs of the same model";
      return false;
    }
    // Elements count from 1, and the number becomes part of the key: the third element of a vector
    // "out" is "out:3". Sector names are the base's. Macro lines leave the element name empty;
    // here it fills the first column of the sector tables.
    for (int k = 1; k <= n; ++k) {
      const std::string sector = base.ElementName(n, k);
      c->sectors.push_back({v.title, std::string(v.key) + ":" + std::to_string(k),
                            std::string(v.what) + ": " + sector, sector, base.Element(v.key, k),
                            alternative.Element(v.key, k)});
    }
  }
  return true;
}

std::string ComparisonText(const Comparison& c) {
  const RunOutputs& run = *c.base;
  std::string out =
      Folders(c) + FixesThatDifferText(ReadRunFixes(*c.base), ReadRunFixes(*c.alternative)) +
      "\nWhat moved (" + std::to_string(run.lastYear) + "):\n" + FormatTable(Headline(c), {0});
  for (const std::string& g : Groups(c.sectors)) {
    // Sorted before the table is cut to kShownSectors, so the ones left out are those that moved
    // least in the last year, or have no percentage there.
    std::vector<const ComparedLine*> lines = ByLastPercent(InGroup(c.sectors, g));
    out += "\n" + g + " in " + std::to_string(run.lastYear) + ", largest percent differences first";
    out += lines.size() > kShownSectors ? " (" + std::to_string(kShownSectors) + " of " +
                                              std::to_string(lines.size()) + "; --csv lists all):\n"
                                        : ":\n";
    out += FormatTable(BySector(lines, kShownSectors), {0});
  }
  // The macro lines are never cut: each gets its own table with every year.
  for (const ComparedLine& l : c.macro)
    out += "\n" + l.label + " (" + l.key + "):\n" + FormatTable(ByYear(run, l), {1});
  return out;
}

std::string ComparisonCsv(const Comparison& c) {
  std::string out = CsvLine({"variable", "label", "year", "base", "alternative", "difference",
                             "percent difference", "cumulative difference"});
  // Narrowed to 32 bits before printing, as differences and percentages are computed in double and
  // would otherwise show digits the stored values do not carry. A missing value becomes an empty
  // field, so the number of fields stays the same.
  auto number = [](double v) { return std::isfinite(v) ? FormatFloat(static_cast<float>(v)) : ""; };
  // One line per variable and year, the macro variables first and then the sectors, all in the
  // order CompareRuns found them and not sorted by size.
  for (const std::vector<ComparedLine>* lines : {&c.macro, &c.sectors})
    for (const ComparedLine& l : *lines)
      for (size_t i = 0; i < l.base.size(); ++i)
        out += CsvLine({l.key, l.label, std::to_string(c.base->firstYear + static_cast<int>(i)),
                        number(l.base[i]), number(l.alternative[i]), number(l.Difference(i)),
                        number(l.Percent(i)), number(l.Cumulative(i))});
  return out;
}

std::vector<XlsxSheet> ComparisonSheets(const Comparison& c) {
  const RunOutputs& run = *c.base;
  const size_t years = static_cast<size_t>(run.years());
  std::vector<std::string> notes;
  std::string folders = Folders(c);
  // Makes one note of each line. The loop relies on the closing newline of Folders: without it
  // `find` would give npos, and npos + 1 wraps round to 0, so the split would start again from the
  // top.
  for (size_t at = 0, end; at < folders.size(); at = end + 1) {
    end = folders.find('\n', at);
    notes.push_back(folders.substr(at, end - at));
  }
  std::vector<XlsxSheet> sheets;

  // What moved, as the page's first table.
  XlsxSheet moved;
  moved.name = "What moved";
  moved.notes = notes;
  moved.notes.push_back(FixesThatDiffer(ReadRunFixes(*c.base), ReadRunFixes(*c.alternative)));
  moved.header = Headline(c)[0];
  moved.formats = {"", "#,##0.0", "#,##0.0", "#,##0.0", "0.00", "0.00", "0", "#,##0.0"};
  moved.frozenColumns = 1;
  for (const ComparedLine& l : c.macro) {
    size_t i = years - 1;
    int at = LargestPercentAt(l);
    // The same rule as in Headline: a largest percentage of 0 names no year, so NaN goes into the
    // cell in place of the year.
    bool moves = at >= 0 && l.Percent(static_cast<size_t>(at)) != 0;
    moved.rows.push_back({XlsxText(l.label), XlsxNumber(l.base[i]), XlsxNumber(l.alternative[i]),
                          XlsxNumber(l.Difference(i)), XlsxNumber(l.Percent(i)),
                          XlsxNumber(at < 0 ? NAN : l.Percent(static_cast<size_t>(at))),
                          XlsxNumber(moves ? run.firstYear + at : NAN),
                          XlsxNumber(l.Cumulative(i))});
  }
  sheets.push_back(std::move(moved));

  // A macro group: by year each line's base, alternative, difference and
  // percent; charted as on the page, the percent differences of the group
  // and each line's base and alternative.
  std::vector<ResultGroup> groups = MacroGroups(run);
  for (const std::string& g : Groups(c.macro)) {
    std::vector<const ComparedLine*> lines = InGroup(c.macro, g);
    std::string unit;
    // A ComparedLine does not carry its unit, so it is looked up by the group's title in the
    // base's groups; the title is the one CompareRuns copied from there.
    for (const ResultGroup& rg : groups)
      if (rg.title == g) unit = rg.unit;
    XlsxSheet sheet;
    sheet.name = g;
    sheet.notes = {g + " (" + unit + "); differences are alternative - base."};
    sheet.header = {"year", ""};
    sheet.formats = {"0", ""};
    sheet.frozenColumns = 1;
    XlsxChart percents{g + ": percent difference", "difference in % of the base", 0, {}, 0, 0, ""};
    std::vector<XlsxChart> overlays;
    for (const ComparedLine* l : lines) {
      const std::string f = XlsxDecimals(DecimalsFor(l->base));
      // The size of the header before the line's four columns are added is the index of the first
      // of them. The year and its mark take 0 and 1, so the first line has base 2, alternative 3,
      // difference 4 and percent 5, and the second line begins at 6.
      const size_t first = sheet.header.size();
      for (const char* what : {" base", " alternative", " difference", " %"})
        sheet.header.push_back(l->label + what);
      sheet.formats.insert(sheet.formats.end(), {f, f, f, "0.00"});
      percents.columns.push_back(first + 3);
      overlays.push_back({l->label, unit, 0, {first, first + 1}, 0, 0, ""});
    }
    for (size_t i = 0; i < years; ++i) {
      int y = run.firstYear + static_cast<int>(i);
      std::vector<XlsxCell> row = {XlsxNumber(y), XlsxText(YearMark(run, y))};
      // The four cells must follow the order of the names added to the header above, since the
      // charts refer to columns by index alone.
      for (const ComparedLine* l : lines)
        row.insert(row.end(), {XlsxNumber(l->base[i]), XlsxNumber(l->alternative[i]),
                               XlsxNumber(l->Difference(i)), XlsxNumber(l->Percent(i))});
      sheet.rows.push_back(std::move(row));
    }
    sheet.charts.push_back(percents);
    sheet.charts.insert(sheet.charts.end(), overlays.begin(), overlays.end());
    sheets.push_back(std::move(sheet));
  }

  // A sector vector: its table of the last year, those that moved most
  // first, and the percent differences by year with the chart of the first.
  for (const std::string& g : Groups(c.sectors)) {
    std::vector<const ComparedLine*> lines = ByLastPercent(InGroup(c.sectors, g));
    std::vector<double> all;
    for (const ComparedLine* l : lines) all.insert(all.end(), l->base.begin(), l->base.end());
    const std::string f = XlsxDecimals(DecimalsFor(all));
    XlsxSheet table;
    table.name = g;
    table.notes = {g + " in " + std::to_string(run.lastYear) +
                   ", largest percent differences first."};
    // The column names come from BySector itself, so they match those of the page and the text
    // table. The cells below are put in separately and have to keep the same order.
    table.header = BySector(lines, 0)[0];
    table.formats = {"", f, f, f, "0.00", f};
    table.frozenColumns = 1;
    XlsxSheet byYear;
    byYear.name = g + " % by year";
    byYear.notes = {g + ": percent difference by year, in the order of the table."};
    byYear.header = {"year"};
    byYear.formats = {"0"};
    byYear.frozenColumns = 1;
    XlsxChart chart{g + ": percent difference", "difference in % of the base", 0, {}, 0, 0, ""};
    for (size_t k = 0; k < lines.size(); ++k) {
      const ComparedLine& l = *lines[k];
      const size_t i = years - 1;
      table.rows.push_back({XlsxText(l.element), XlsxNumber(l.base[i]),
                            XlsxNumber(l.alternative[i]), XlsxNumber(l.Difference(i)),
                            XlsxNumber(l.Percent(i)), XlsxNumber(l.Cumulative(i))});
      byYear.header.push_back(l.element);
      byYear.formats.push_back("0.00");
      // Column 0 is the year, so the sector at position k is in column k + 1. With twelve sectors
      // columns 1 to 8 are charted; all twelve still have their column in the sheet.
      if (k < kChartedSectors) chart.columns.push_back(k + 1);
    }
    for (size_t i = 0; i < years; ++i) {
      std::vector<XlsxCell> row = {XlsxNumber(run.firstYear + static_cast<int>(i))};
      // Walks `lines` in the sorted order in which the header was filled; any other order would
      // put the figures under the wrong sector.
      for (const ComparedLine* l : lines) row.push_back(XlsxNumber(l->Percent(i)));
      byYear.rows.push_back(std::move(row));
    }
    byYear.charts.push_back(chart);
    sheets.push_back(std::move(table));
    sheets.push_back(std::move(byYear));
  }

  // The fixes in force in each run, as on the page.
  XlsxSheet fixes;
  fixes.name = "Fixes in force";
  fixes.notes = {FixesThatDiffer(ReadRunFixes(*c.base), ReadRunFixes(*c.alternative))};
  fixes.header = {"run", "bank", "#", "fix", "in the run"};
  fixes.formats = {"", "", "0"};
  for (const RunOutputs* r : {c.base, c.alternative}) {
    const RunFixes f = ReadRunFixes(*r);
    const std::string which = r == c.base ? "base" : "alternative";
    // A run for which it is not known whether its fixes acted gets a note with the reason; its
    // fixes are listed all the same.
    if (!f.unknown.empty())
      fixes.notes.push_back("Whether the " + which + "'s fixes acted is not known: " + f.unknown +
                            ".");
    for (const FixInForce& x : f.fixes)
      fixes.rows.push_back({XlsxText(which),
                            XlsxText(x.kind == FixInForce::Kind::kVector ? "vector" : "macro"),
                            XlsxNumber(x.number), XlsxText(x.text), XlsxText(ActedText(x))});
  }
  sheets.push_back(std::move(fixes));

  // Every variable and year as --csv gives them.
  XlsxSheet data;
  data.name = "All variables";
  data.header = {"variable",
                 "label",
                 "year",
                 "base",
                 "alternative",
                 "difference",
                 "percent difference",
                 "cumulative difference"};
  data.formats = {"", "", "0"};
  data.frozenColumns = 3;
  // Narrowed to 32 bits as in ComparisonCsv, so that this sheet and the CSV give the same figures.
  // The other sheets keep the full double.
  auto number = [](double v) { return XlsxNumber(static_cast<float>(v)); };
  for (const std::vector<ComparedLine>* lines : {&c.macro, &c.sectors})
    for (const ComparedLine& l : *lines)
      for (size_t i = 0; i < l.base.size(); ++i)
        data.rows.push_back({XlsxText(l.key), XlsxText(l.label),
                             XlsxNumber(c.base->firstYear + static_cast<int>(i)), number(l.base[i]),
                             number(l.alternative[i]), number(l.Difference(i)),
                             number(l.Percent(i)), number(l.Cumulative(i))});
  sheets.push_back(std::move(data));
  return sheets;
}

std::string ComparisonHtml(const Comparison& c) {
  const RunOutputs& run = *c.base;
  std::string html = HtmlPageStart("Kivo comparison: " + c.alternative->title);
  html += "<h1>Comparison of two runs</h1>\n";
  std::string folders = Folders(c);
  for (size_t at = 0, end; at < folders.size(); at = end + 1) {
    end = folders.find('\n', at);
    html += "<p class=\"note\">" + XmlEscape(folders.substr(at, end - at)) + "</p>\n";
  }
  // Read once and kept, as they serve both the sentence at the top and the two sections at the end
  // of the page.
  const RunFixes baseFixes = ReadRunFixes(*c.base), alternativeFixes = ReadRunFixes(*c.alternative);
  html += "<p class=\"note\">" + XmlEscape(FixesThatDiffer(baseFixes, alternativeFixes)) +
          " <a href=\"#fixes\">The fixes in force</a> are listed after the tables.</p>\n";
  html += "<h2 id=\"moved\">What moved (" + std::to_string(run.lastYear) + ")</h2>\n" +
          HtmlTable(Headline(c), {}, 1);

  std::vector<ResultGroup> groups = MacroGroups(run);
  // The count runs on from the macro groups into the sectors: after macro1 and macro2 the first
  // sector heading is sectors3.
  int id = 0;
  for (const std::string& g : Groups(c.macro)) {
    std::vector<const ComparedLine*> lines = InGroup(c.macro, g);
    std::string unit;
    for (const ResultGroup& rg : groups)
      if (rg.title == g) unit = rg.unit;
    html += "<h2 id=\"macro" + std::to_string(++id) + "\">" + XmlEscape(g) + "</h2>\n";
    Chart percents = RunChart(run, g + ": percent difference", "difference in % of the base");
    // About 0.00019 percent (1600 times FLT_EPSILON): differences below this may be nothing but
    // the rounding of the stored values.
    percents.resolution = kPercentRounding;
    // The percent differences of the group first, then each line's base and
    // alternative over each other, two charts to a row.
    std::string overlays;
    // One pass fills both: each line adds a series to the percent chart and a finished chart of
    // its own to `overlays`. The text is held back because the percent chart, which stands first,
    // is complete only after the last line.
    for (const ComparedLine* l : lines) {
      Chart overlay = RunChart(run, l->label, unit);
      overlay.width = 480;
      overlay.height = 230;
      overlay.series = {{ChartSeries::Kind::kLine, "base", l->base, {}, 0},
                        {ChartSeries::Kind::kLine, "alternative", l->alternative, {}, 1}};
      overlays += SvgChart(overlay);
      percents.series.push_back({ChartSeries::Kind::kLine, l->label, Percents(*l), {}, -1});
    }
    html += SvgChart(percents) + "<div class=\"grid\">\n" + overlays + "</div>\n";
    // A table for each line, side by side as the page's width allows, so
    // that no table is wider than the page.
    html += "<div class=\"grid\">\n";
    for (const ComparedLine* l : lines) {
      std::vector<std::vector<std::string>> rows = {{"year", "", "base", "alternative", "%"}};
      // One class for each year and none for the header, so classes[0] belongs to rows[1].
      std::vector<std::string> classes;
      const int d = DecimalsFor(l->base);
      for (size_t i = 0; i < l->base.size(); ++i) {
        int y = run.firstYear + static_cast<int>(i);
        rows.push_back({std::to_string(y), YearMark(run, y), Cell(l->base[i], d),
                        Cell(l->alternative[i], d), Percent(l->Percent(i))});
        classes.push_back(YearClass(run, y));
      }
      html += "<div class=\"part\"><h3>" + XmlEscape(l->label) + "</h3>\n" +
              HtmlTable(rows, classes, 2) + "</div>\n";
    }
    html += "</div>\n";
  }

  for (const std::string& g : Groups(c.sectors)) {
    std::vector<const ComparedLine*> lines = ByLastPercent(InGroup(c.sectors, g));
    html += "<h2 id=\"sectors" + std::to_string(++id) + "\">" + XmlEscape(g) + "</h2>\n";
    // The lines are sorted, so the first `charted` of them are those that moved most; a vector of
    // eight sectors or fewer is charted whole and needs no note.
    size_t charted = std::min(lines.size(), kChartedSectors);
    if (charted < lines.size())
      html += "<p class=\"note\">The chart shows the " + std::to_string(charted) + " of " +
              std::to_string(lines.size()) +
              " sectors that moved most; the table lists them all.</p>\n";
    Chart percents = RunChart(run, g + ": percent difference", "difference in % of the base");
    percents.resolution = kPercentRounding;
    std::vector<int> keys;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i < charted)
        percents.series.push_back({ChartSeries::Kind::kLine,
                                   lines[i]->element,
                                   Percents(*lines[i]),
                                   {},
                                   static_cast<int>(i)});
      // A charted sector's row gets the same number as its series in the chart, the others -1.
      // BySector keeps the order of `lines`, so keys[i] belongs to the i-th sector row; its limit
      // is the full count, as every key needs its row.
      keys.push_back(i < charted ? static_cast<int>(i) : -1);
    }
    html += SvgChart(percents) + HtmlTable(BySector(lines, lines.size()), {}, 1, keys);
  }
  html += FixesSection(baseFixes, "Fixes in force: base", "fixes") +
          FixesSection(alternativeFixes, "Fixes in force: alternative", "fixes2");
  return WithContents(html + HtmlPageEnd());
}

// Built at the first call and kept until the program ends, so the reference, and the pointer
// ParseInvocation stores in the Invocation, stay valid. The empty name makes it the single word
// "compare". An option that Compare asks for has to be in this table, or the parser rejects it as
// unknown.
const Command& CompareCommand() {
  static const Command command = {
      "compare",
      "",
      "BASEDIR ALTDIR [--config FILE] [--csv | --html FILE] [--xlsx FILE]",
      "Compare the results of the run in ALTDIR with those of the run in BASEDIR.",
      "\nShows what moved: GDP and its components, disposable income and saving,\n"
      "the capital stock and output, consumption, imports and prices by sector, as\n"
      "levels, differences (alternative - base), percent differences and\n"
      "cumulative differences. Without options an aligned text table; --csv every\n"
      "variable and year as CSV; --html FILE a page with the base and the\n"
      "alternative charted over each other and charts of the percent differences;\n"
      "--xlsx FILE a workbook of the page's tables with its charts, and every\n"
      "variable and year as --csv gives them. Each folder is read with the\n"
      "configuration its kivo-run.json names (else kivo.cfg) unless --config names\n"
      "one for both; the runs cover the same years and their files are only read.\n",
      {{"config", true}, {"csv", false}, {"html", true}, {"xlsx", true}},
      2,
      2,
      Compare};
  return command;
}
