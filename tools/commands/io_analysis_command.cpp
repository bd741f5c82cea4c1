/*
 * Analyses one year's coefficient matrix AM of a run and writes the result as text, CSV, an HTML
 * page or a workbook. IoCommand checks the options and the output paths first, then ReadYear fills
 * one IoYear with the run, the year, the sector count, the Leontief analysis and the demand
 * vectors it finds. Text, Csv, Html and Sheets only read that IoYear and share row builders such
 * as SectorRows and InducedRows, which return cells already formatted as text. Files are gathered
 * in a PendingFiles and committed in one call at the end, so a failure while they are being built
 * commits none of them.
 */
#include "commands/io_analysis_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/io_analysis.h"
#include "commands/command_line.h"
#include "formats/csv.h"
#include "formats/file_util.h"
#include "images/bank_image.h"
#include "images/vam_image.h"
#include "report/html_page.h"
#include "report/run_outputs.h"
#include "report/svg_chart.h"
#include "report/text_table.h"
#include "report/xlsx_workbook.h"

namespace {

// The inverse itself is shown for models up to this many sectors.
constexpr int kShownInverse = 12;
// And on the page up to this many.
constexpr int kPageInverse = 60;

// A final-demand component of the VAM file.
struct Demand {
  // Both the name of the vector in the VAM file and the word in the CSV heading ("induced by
  // pce"); the tables show the label instead.
  std::string key;
  std::string label;
  // One value a sector, with sector 1 at index 0.
  std::vector<double> values;
};

// ReadYear fills the fields in an order that matters: n must be set before VectorIn is called,
// because that compares widths with it, and the analysis must be done before the check against
// out.
struct IoYear {
  RunOutputs run;
  int year = 0;
  int n = 0;
  LeontiefAnalysis analysis;
  std::vector<Demand> demands;     // those the VAM file holds for the year
  // Stays empty also when fd or im is 0 in every sector, since VectorIn counts such a vector as
  // not there.
  std::vector<double> net;         // fd - im, when both are there
  std::vector<double> out;         // the year's solved output, when there
  // NAN stands for no check made. It can't start at 0, which would read as perfect agreement; the
  // renderers test it with isfinite before they call CheckLine.
  double largestDifference = NAN;  // of the inverse times net against out
};

// Fixed-point text for the tables. A value that is not finite becomes "-", which Cells later keeps
// as text because strtod can't read it as a number.
std::string Num(double v, int decimals = 4) {
  if (!std::isfinite(v)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v == 0 ? 0.0 : v);
  std::string s = buf;
  // A small negative value rounds to "-0.0000". When nothing but the sign, zeros and the point is
  // left, the sign is dropped: -0.00001 at 4 decimals gives "0.0000", while -0.5 keeps its sign.
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

// Three significant digits, with an exponent for large or tiny values: 1234567 gives 1.23e+06.
// This suits condition numbers and relative differences, whose size is not known beforehand.
std::string Sci(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

// Here k counts from 1, while the vectors of the analysis count from 0, so loops over those pass j
// + 1.
std::string Name(const IoYear& y, int k) {
  return y.run.ElementName(y.n, k);
}

// The vector `name` in the year, when the file holds one of n elements with a
// value other than 0 and not missing.
bool VectorIn(const IoYear& y, const std::string& name, std::vector<double>* values) {
  int entry = y.run.vam.layout.find(name);
  EntryShape shape;
  // The order of the tests matters: shape is filled by the second one and read only by those after
  // it. A matrix, or a vector of another length than AM's, is no use as final demand by sector.
  if (entry < 0 || !y.run.vam.shape(entry, &shape) || shape.matrix || shape.width != y.n ||
      y.year < shape.firstYear || y.year > shape.lastYear)
    return false;
  const float* v = y.run.vam.values(entry, y.year, 1);
  bool any = false;
  values->clear();
  for (int k = 0; k < y.n; ++k) {
    // One missing sector rules out the whole vector, as the product with the inverse would carry
    // it into the other sectors.
    if (IsMissingValue(v[k])) return false;
    values->push_back(v[k]);
    any = any || v[k] != 0;
  }
  return any;
}

// Returns 0, or a status to exit with. IoCommand prints *err for a status other than kUsage; for
// kUsage it returns at once and prints nothing more.
int ReadYear(const Invocation& inv, IoYear* y, std::string* err) {
  const std::string dir = inv.args[0];
  if (!ReadRunOutputs(dir, inv.get("config", LastRunConfig(dir)), &y->run, err)) return 1;
  // The packed matrices too: AM may be one.
  if (!ReadVamImage(y->run.vamPath, &y->run.vam, err, true)) return 1;
  long year = 0;
  const VamImage& vam = y->run.vam;
  // The range tested here is that of the whole file; AM may cover fewer years and is tested on its
  // own below. With a file of 1990-2050 and AM of 1990-2030, the year 2040 passes here and is
  // refused there.
  if (IntegerOption(inv, "year", vam.firstYear(), vam.lastYear(), &year) != kOk) return kUsage;
  y->year = static_cast<int>(year);
  int entry = vam.layout.find("AM");
  EntryShape shape;
  // I - A can be inverted only when AM is square, so its number of lines must equal its width.
  if (entry < 0 || !vam.shape(entry, &shape) || !shape.matrix || shape.lines != shape.width) {
    *err = y->run.vamPath + " has no square matrix AM of input-output coefficients";
    return 1;
  }
  if (y->year < shape.firstYear || y->year > shape.lastYear) {
    *err = y->run.vamPath + ": AM holds the years " + std::to_string(shape.firstYear) + "-" +
           std::to_string(shape.lastYear) + "; give one of them to --year";
    return 1;
  }
  y->n = shape.width;
  // The matrix goes in row by row, so AM(i, j) counted from 1 lands at (i - 1) * n + j - 1: with 3
  // sectors AM(2, 3) is element 5. Lines of the VAM image count from 1, the values within a line
  // from 0.
  std::vector<double> a;
  for (int i = 1; i <= y->n; ++i) {
    const float* row = vam.values(entry, y->year, i);
    for (int j = 0; j < y->n; ++j) {
      // A missing coefficient stops the command, since taken as a number it would distort the
      // entire inverse and not just one cell.
      if (IsMissingValue(row[j])) {
        *err = y->run.vamPath + ": AM(" + std::to_string(i) + ", " + std::to_string(j + 1) +
               ") in " + std::to_string(y->year) + " is missing; give every coefficient";
        return 1;
      }
      a.push_back(row[j]);
    }
  }
  if (int status = AnalyseCoefficients(a, y->n, &y->analysis, err); status != 0) {
    // Only status 1 gets the file and year put before its message; other statuses pass through
    // unchanged.
    if (status == 1) *err = y->run.vamPath + ": AM in " + std::to_string(y->year) + ": " + *err;
    return status;
  }
  // The order here is the order of the columns in the induced output tables and in the CSV.
  const struct {
    const char* key;
    const char* label;
  } components[] = {{"pce", "consumption"},
                    {"inv", "investment"},
                    {"gov", "government"},
                    {"ex", "exports"},
                    {"fd", "final demand"}};
  for (const auto& c : components) {
    Demand d{c.key, c.label, {}};
    // A component that the file lacks for the year is left out without a message; the tables then
    // have one column fewer.
    if (VectorIn(*y, c.key, &d.values)) y->demands.push_back(std::move(d));
  }
  std::vector<double> fd, im;
  // The check needs imports taken off final demand, so net is made only when both vectors are
  // usable, and out is looked up only after that.
  if (VectorIn(*y, "fd", &fd) && VectorIn(*y, "im", &im)) {
    for (int k = 0; k < y->n; ++k) y->net.push_back(fd[k] - im[k]);
    if (VectorIn(*y, "out", &y->out)) {
      std::vector<double> x = y->analysis.Induced(y->net);
      y->largestDifference = 0;
      for (int k = 0; k < y->n; ++k) {
        // The difference is relative to the solved output: 201 against 200 gives 0.005. The floor
        // of 1e-9 keeps a sector with an output of 0 from dividing by zero.
        double scale = std::fmax(std::fabs(y->out[k]), 1e-9);
        y->largestDifference = std::fmax(y->largestDifference, std::fabs(x[k] - y->out[k]) / scale);
      }
    }
  }
  return 0;
}

// Names the year, the file and the size of the matrix; the text, the page, the workbook and the
// closing message share it.
std::string Heading(const IoYear& y) {
  return "Input-output analysis of AM in " + std::to_string(y.year) + " (" + y.run.vamPath + ", " +
         std::to_string(y.n) + " sectors)";
}

std::string ConditionLine(const IoYear& y) {
  return "Leontief inverse (I - A)^-1 by LU; condition number of I - A (1-norm): " +
         Sci(y.analysis.condition);
}

// Row 0 is the heading and each later row a sector. Text and Html both print these rows, so a
// change of columns here also needs the column numbers they pass along changed.
std::vector<std::vector<std::string>> SectorRows(const IoYear& y) {
  std::vector<std::vector<std::string>> rows = {
      {"sector", "name", "output multiplier", "backward linkage", "forward linkage", "key"}};
  const LeontiefAnalysis& a = y.analysis;
  for (int j = 0; j < y.n; ++j)
    rows.push_back({std::to_string(j + 1), Name(y, j + 1), Num(a.multipliers[j]),
                    Num(a.backward[j]), Num(a.forward[j]), a.IsKey(j) ? "key" : ""});
  return rows;
}

std::string KeySectors(const IoYear& y) {
  std::string names;
  for (int j = 0; j < y.n; ++j)
    if (y.analysis.IsKey(j)) names += (names.empty() ? "" : ", ") + Name(y, j + 1);
  return "Key sectors (both linkage indices above 1): " + (names.empty() ? "none" : names);
}

// Headings and columns are pushed in pairs, first the components, then net, then out. The rows are
// built across the columns afterwards, so a heading without its column would shift the ones after
// it.
std::vector<std::vector<std::string>> InducedRows(const IoYear& y) {
  std::vector<std::vector<std::string>> rows(1, {"sector", "name"});
  std::vector<std::vector<double>> columns;
  for (const Demand& d : y.demands) {
    rows[0].push_back(d.label);
    columns.push_back(y.analysis.Induced(d.values));
  }
  if (!y.net.empty()) {
    rows[0].push_back("final demand - imports");
    columns.push_back(y.analysis.Induced(y.net));
  }
  if (!y.out.empty()) {
    // This column is the run's own solved output, not a product with the inverse, and stands next
    // to the one computed from net so that the two can be compared by sector.
    rows[0].push_back("out");
    columns.push_back(y.out);
  }
  for (int k = 0; k < y.n; ++k) {
    std::vector<std::string> row = {std::to_string(k + 1), Name(y, k + 1)};
    for (const std::vector<double>& c : columns) row.push_back(Num(c[k], 2));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string CheckLine(const IoYear& y) {
  return "Check: (I - A)^-1 (fd - im) against out in " + std::to_string(y.year) +
         ": largest relative difference " + Sci(y.largestDifference);
}

// The first heading is an empty corner cell above the sector names, which keeps each column's name
// over its numbers.
std::vector<std::vector<std::string>> InverseRows(const IoYear& y) {
  std::vector<std::vector<std::string>> rows(1, {""});
  for (int j = 1; j <= y.n; ++j) rows[0].push_back(Name(y, j));
  for (int i = 0; i < y.n; ++i) {
    std::vector<std::string> row = {Name(y, i + 1)};
    for (int j = 0; j < y.n; ++j) row.push_back(Num(y.analysis.at(i, j)));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The numbers in braces given to FormatTable are the columns that hold words: 1 and 5 are the name
// and the key mark in SectorRows, 1 the name in InducedRows and 0 the name in InverseRows.
std::string Text(const IoYear& y) {
  std::string out = Heading(y) + "\n" + ConditionLine(y) + "\n\n" +
                    FormatTable(SectorRows(y), {1, 5}) + KeySectors(y) + "\n";
  if (y.n <= kShownInverse) out += "\nLeontief inverse:\n" + FormatTable(InverseRows(y), {0});
  if (!y.demands.empty() || !y.net.empty())
    out += "\nOutput induced by final demand in " + std::to_string(y.year) + ":\n" +
           FormatTable(InducedRows(y), {1});
  if (std::isfinite(y.largestDifference)) out += CheckLine(y) + "\n";
  return out;
}

// The heading must go on starting with the words IoCommand gives to MayReplaceOutput,
// sector,name,output multiplier, or a CSV written by one run would no longer match at the next.
std::string Csv(const IoYear& y) {
  std::vector<std::string> heading = {
      "sector", "name", "output multiplier", "backward linkage", "forward linkage", "key sector"};
  for (const Demand& d : y.demands) heading.push_back("induced by " + d.key);
  if (!y.net.empty()) heading.push_back("induced by fd - im");
  std::string text = CsvLine(heading);
  // Built in the same order as the headings above, which is all that ties a column to its name.
  std::vector<std::vector<double>> induced;
  for (const Demand& d : y.demands) induced.push_back(y.analysis.Induced(d.values));
  if (!y.net.empty()) induced.push_back(y.analysis.Induced(y.net));
  // Twelve significant digits, not the rounded text of Num, so that a program reading the CSV can
  // calculate with the values.
  auto number = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return std::string(buf);
  };
  const LeontiefAnalysis& a = y.analysis;
  for (int j = 0; j < y.n; ++j) {
    std::vector<std::string> fields = {std::to_string(j + 1),    Name(y, j + 1),
                                       number(a.multipliers[j]), number(a.backward[j]),
                                       number(a.forward[j]),     a.IsKey(j) ? "yes" : "no"};
    for (const std::vector<double>& c : induced) fields.push_back(number(c[j]));
    text += CsvLine(fields);
  }
  return text;
}

std::string Html(const IoYear& y) {
  std::string html =
      HtmlPageStart("Kivo input-output analysis: " + y.run.title + ", " + std::to_string(y.year));
  html += "<h1>" + XmlEscape(Heading(y)) + "</h1>\n<p class=\"note\">" +
          XmlEscape(ConditionLine(y)) + "</p>\n";
  // The same limit raises the warning on standard error in IoCommand; the page repeats it because
  // it may be read without that output.
  if (y.analysis.condition > kIllConditioned)
    html +=
        "<p class=\"note\">I - A is ill-conditioned: the inverse's last digits are "
        "uncertain.</p>\n";
  html += "<h2 id=\"linkages\">Multipliers and linkages</h2>\n" + HtmlTable(SectorRows(y), {}, 2) +
          "<p class=\"note\">" + XmlEscape(KeySectors(y)) + "</p>\n";
  if (!y.demands.empty() || !y.net.empty())
    html += "<h2 id=\"induced\">Output induced by final demand</h2>\n" +
            HtmlTable(InducedRows(y), {}, 2);
  if (std::isfinite(y.largestDifference))
    html += "<p class=\"note\">" + XmlEscape(CheckLine(y)) + "</p>\n";
  // The table grows with the square of the sector count: 60 sectors make 3600 cells, 100 would
  // make 10000.
  if (y.n <= kPageInverse) {
    html += "<h2 id=\"inverse\">Leontief inverse</h2>\n" + HtmlTable(InverseRows(y), {}, 1);
  } else {
    html += "<p class=\"note\">The inverse of " + std::to_string(y.n) +
            " sectors is left out of the page; --xlsx writes it.</p>\n";
  }
  return WithContents(html + HtmlPageEnd());
}

// Rows of text as cells: numbers where a cell reads as one.
std::vector<std::vector<XlsxCell>> Cells(const std::vector<std::vector<std::string>>& rows,
                                         size_t firstNumber) {
  // Row 0 is skipped because the sheet takes the headings separately.
  std::vector<std::vector<XlsxCell>> cells;
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<XlsxCell> row;
    for (size_t c = 0; c < rows[r].size(); ++c) {
      char* end = nullptr;
      double v = std::strtod(rows[r][c].c_str(), &end);
      // The whole cell must read as a number: "12.50" does, while "-" stays text. Columns before
      // firstNumber are never converted, so a sector named 2020 keeps its name as text.
      bool number = c >= firstNumber && !rows[r][c].empty() && end && *end == '\0';
      row.push_back(number ? XlsxNumber(v) : XlsxText(rows[r][c]));
    }
    cells.push_back(std::move(row));
  }
  return cells;
}

// The linkages and the inverse go in as unrounded numbers that the cell formats show with 4
// decimals. The induced output is taken from InducedRows and so is already rounded to 2 decimals.
std::vector<XlsxSheet> Sheets(const IoYear& y) {
  std::vector<XlsxSheet> sheets;
  const LeontiefAnalysis& a = y.analysis;
  XlsxSheet linkages;
  linkages.name = "Linkages";
  linkages.notes = {Heading(y), ConditionLine(y), KeySectors(y)};
  linkages.header = {"sector",          "name", "output multiplier", "backward linkage",
                     "forward linkage", "key"};
  linkages.formats = {"0", "", "0.0000", "0.0000", "0.0000", ""};
  linkages.frozenColumns = 2;
  for (int j = 0; j < y.n; ++j)
    linkages.rows.push_back({XlsxNumber(j + 1), XlsxText(Name(y, j + 1)),
                             XlsxNumber(a.multipliers[j]), XlsxNumber(a.backward[j]),
                             XlsxNumber(a.forward[j]), XlsxText(a.IsKey(j) ? "key" : "")});
  sheets.push_back(std::move(linkages));
  if (!y.demands.empty() || !y.net.empty()) {
    std::vector<std::vector<std::string>> rows = InducedRows(y);
    XlsxSheet induced;
    induced.name = "Induced output";
    induced.notes = {"Output induced by final demand in " + std::to_string(y.year)};
    if (std::isfinite(y.largestDifference)) induced.notes.push_back(CheckLine(y));
    induced.header = rows[0];
    // Every column first gets the number format, then the first two are set apart; InducedRows
    // always gives at least those two.
    induced.formats.assign(rows[0].size(), "0.00");
    induced.formats[0] = "0";
    induced.formats[1] = "";
    induced.frozenColumns = 2;
    induced.rows = Cells(rows, 2);
    sheets.push_back(std::move(induced));
  }
  // Written for any number of sectors, unlike in the text and on the page, which point to or rely
  // on the workbook for large models.
  XlsxSheet inverse;
  inverse.name = "Leontief inverse";
  inverse.notes = {"(I - A)^-1 of AM in " + std::to_string(y.year) +
                   ": row i, column j is the output of sector i per unit of final demand for j"};
  inverse.header = {""};
  inverse.formats = {""};
  inverse.frozenColumns = 1;
  for (int j = 1; j <= y.n; ++j) {
    inverse.header.push_back(Name(y, j));
    inverse.formats.push_back("0.0000");
  }
  for (int i = 0; i < y.n; ++i) {
    std::vector<XlsxCell> row = {XlsxText(Name(y, i + 1))};
    for (int j = 0; j < y.n; ++j) row.push_back(XlsxNumber(a.at(i, j)));
    inverse.rows.push_back(std::move(row));
  }
  sheets.push_back(std::move(inverse));
  return sheets;
}

// The option checks come before the run is read, so a wrong call or a path that may not be
// replaced ends the command before the costly work.
int IoCommand(const Invocation& inv) {
  const Command& c = *inv.command;
  if (!inv.has("year")) return UsageError(c, "give the year of AM with --year Y");
  if (!LeontiefAvailable()) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "kivo-data io: the Leontief inverse is not available: this build has no dense "
                 "LU (Eigen was not found when it was built); install libeigen3-dev and build "
                 "again\n");
    return kUsage;
  }
  std::string err;
  if (inv.has("csv") && !MayReplaceOutput(inv.get("csv"), "sector,name,output multiplier",
                                          "a CSV input-output analysis", "--csv", &err))
    return Failure(err);
  if (inv.has("html") && !MayWritePage(inv.get("html"), "--html", &err)) return Failure(err);
  if (inv.has("xlsx") && !MayWriteWorkbook(inv.get("xlsx"), "--xlsx", &err)) return Failure(err);
  IoYear y;
  int status = ReadYear(inv, &y, &err);
  if (status == kUsage) return kUsage;
  if (status != 0) return Failure(err);
  // Only a warning: the results are still written and the exit status stays that of success.
  if (y.analysis.condition > kIllConditioned)
    std::fprintf(stderr,
                 "kivo-data io: warning: I - A of AM in %d is ill-conditioned (condition number "
                 "%s): the inverse's last digits are uncertain\n",
                 y.year, Sci(y.analysis.condition).c_str());
  // The full tables go to standard output only when no file is asked for; with a file, a summary
  // of three lines is printed after the commit.
  if (!inv.has("csv") && !inv.has("html") && !inv.has("xlsx")) {
    const std::string text = Text(y);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kOk;
  }
  PendingFiles files;
  if (inv.has("csv")) {
    const std::string csv = Csv(y);
    files.Add(inv.get("csv"), std::vector<uint8_t>(csv.begin(), csv.end()));
  }
  if (inv.has("html")) {
    const std::string html = Html(y);
    files.Add(inv.get("html"), std::vector<uint8_t>(html.begin(), html.end()));
  }
  if (inv.has("xlsx")) {
    std::vector<uint8_t> bytes;
    // Returning here leaves the CSV and the page uncommitted too, although they were added
    // already.
    if (!XlsxWorkbookBytes(Sheets(y), &bytes, &err)) return Failure(err);
    files.Add(inv.get("xlsx"), std::move(bytes));
  }
  if (int committed = CommitFiles(&files); committed != kOk) return committed;
  std::printf("%s\n%s\n%s\n", Heading(y).c_str(), ConditionLine(y).c_str(), KeySectors(y).c_str());
  return kOk;
}

}  // namespace

// The command is built at the first call and the same object is returned from then on. The option
// names in it must match the strings that IoCommand and ReadYear look up.
const Command& IoAnalysisCommand() {
  static const Command command = {
      "io",
      "",
      "RUNDIR --year Y [--config FILE] [--csv FILE] [--html FILE] [--xlsx FILE]",
      "The input-output analysis of a year: Leontief inverse, multipliers, linkages.",
      "\nFrom the year's coefficient matrix AM in the run's VAM file: the Leontief\n"
      "inverse (I - A)^-1 by a dense LU, with the condition number of I - A (a\n"
      "singular or nearly singular I - A is refused with status 1); each sector's\n"
      "output multiplier (the column sum of the inverse), its backward and forward\n"
      "linkage indices (the column and row sums over their average) and the key\n"
      "sectors, whose two indices are both above 1; and where the VAM file holds\n"
      "final demand for the year, the output each component (pce, inv, gov, ex, fd)\n"
      "induces, with fd - im checked against the year's out. Sectors are named by\n"
      "the run folder's sectors.ttl. Without --csv, --html or --xlsx (a workbook of\n"
      "the same tables) a text table goes to standard output. Needs a build with\n"
      "Eigen (status 2 without).\n",
      {{"year", true}, {"config", true}, {"csv", true}, {"html", true}, {"xlsx", true}},
      1,
      1,
      IoCommand};
  return command;
}
