/*
 * Runs the target search from the command line: the options become a TargetRequest, SearchTarget
 * fills a TargetResult, and small formatters turn that result into a text table, a CSV file, an
 * HTML page and a workbook. The output files are tested for replacement before the search begins.
 * The formatters keep the same seven columns in the same order, so a new column means a change in
 * each of them and in the CSV header. Requested files are collected in one PendingFiles and
 * committed together before the table is printed. The status of the search becomes the exit
 * status, also when files were written.
 */
#include "commands/target_command.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/file_util.h"
#include "replicate/scratch_run.h"
#include "replicate/target_search.h"
#include "report/html_page.h"
#include "report/run_outputs.h"
#include "report/run_results.h"
#include "report/svg_chart.h"
#include "report/text_table.h"
#include "report/xlsx_workbook.h"

namespace {

// Column names in the order in which Csv writes the values. Target also hands this text to
// MayReplaceOutput for the --csv file, so changing a name touches that check as well as new
// tables.
constexpr const char* kCsvHeader = "year,target,instrument,reached,difference,runs,met";

// The first row is the header and each year follows as one row, for both the page and standard
// output. The difference is reached minus target: a target of 1500 with 1499.9 reached gives -0.1.
// Whether a year is met comes from the search and is not worked out again from the difference.
std::vector<std::vector<std::string>> Rows(const TargetRequest& request,
                                           const TargetResult& result) {
  std::vector<std::vector<std::string>> rows = {
      {"year", "target " + request.target, "instrument", "reached", "difference", "runs", "met"}};
  for (const TargetYear& t : result.years)
    rows.push_back({std::to_string(t.year), TableValue(t.target), TableValue(t.value),
                    TableValue(t.reached), TableValue(t.reached - t.target),
                    std::to_string(t.iterations), t.met ? "yes" : "no"});
  return rows;
}

// Plain text shared by the page and the workbook; a caller that puts it into markup has to escape
// it.
std::string Heading(const TargetRequest& request, const TargetResult& result) {
  return "Target " + request.target + " by the instrument '" + request.instrument + "' in " +
         request.run.runDir + "; the run in " + result.folder + " holds the fix '" +
         result.instrumentFix + "'";
}

// Values are joined without quoting, which holds as long as no formatted value contains a comma, a
// quote or a line break.
std::string Csv(const TargetResult& result) {
  std::string csv = std::string(kCsvHeader) + "\r\n";
  for (const TargetYear& t : result.years)
    csv += std::to_string(t.year) + "," + CsvValue(t.target) + "," + CsvValue(t.value) + "," +
           CsvValue(t.reached) + "," + CsvValue(t.reached - t.target) + "," +
           std::to_string(t.iterations) + "," + (t.met ? "yes" : "no") + "\r\n";
  return csv;
}

std::string Html(const TargetRequest& request, const TargetResult& result) {
  std::string html = HtmlPageStart("Kivo target: " + request.target);
  // The heading carries folder names and the text of a fix, which may contain characters such as &
  // or <, so it is escaped before it joins the markup.
  html +=
      "<h1>Target path</h1>\n<p class=\"note\">" + XmlEscape(Heading(request, result)) + "</p>\n";
  Chart target, instrument;
  target.title = request.target + ": target and reached";
  instrument.title = "the instrument: " + request.instrument;
  std::vector<double> wanted, reached, values;
  // One pass fills the years and the three value lists, so index k means the same year in each of
  // them and in both charts.
  for (const TargetYear& t : result.years) {
    target.x.push_back(t.year);
    wanted.push_back(t.target);
    reached.push_back(t.reached);
    values.push_back(t.value);
  }
  instrument.x = target.x;
  target.series = {{ChartSeries::Kind::kLine, "target", wanted, {}, -1},
                   {ChartSeries::Kind::kLine, "reached", reached, {}, -1}};
  instrument.series = {{ChartSeries::Kind::kLine, request.instrument, values, {}, -1}};
  html += SvgChart(target) + SvgChart(instrument) + HtmlTable(Rows(request, result), {}, 1);
  return html + HtmlPageEnd();
}

std::vector<XlsxSheet> Sheets(const TargetRequest& request, const TargetResult& result) {
  XlsxSheet sheet;
  sheet.name = "Target";
  sheet.notes = {Heading(request, result)};
  sheet.header = {"year", "target", "instrument", "reached", "difference", "runs", "met"};
  // One format for each header column, in the same order. The difference has six decimals because
  // a small miss would vanish with three: 0.00012 would show as 0.000.
  sheet.formats = {"0", "0.000", "0.000", "0.000", "0.000000", "0", ""};
  sheet.frozenColumns = 1;
  for (const TargetYear& t : result.years)
    sheet.rows.push_back({XlsxNumber(t.year), XlsxNumber(t.target), XlsxNumber(t.value),
                          XlsxNumber(t.reached), XlsxNumber(t.reached - t.target),
                          XlsxNumber(t.iterations), XlsxText(t.met ? "yes" : "no")});
  XlsxChart chart;
  chart.title = request.target + ": target and reached";
  // Columns count from 0 here, with the year as 0, so these are target and reached. They have to
  // move along if the header changes.
  chart.columns = {1, 3};
  sheet.charts.push_back(chart);
  return {sheet};
}

// Checks the request step by step and returns at the first problem, so later steps can rely on
// earlier ones: the run folder exists before its outputs are read, and the forecast years are
// known before the path is.
int Target(const Invocation& inv) {
  const Command& c = *inv.command;
  // The first missing option in this order is the one reported; with none given, that is
  // --instrument.
  for (const char* required : {"instrument", "target", "path", "out"})
    if (!inv.has(required))
      return UsageError(c, std::string("give --") + required + " (see kivo-data target --help)");
  TargetRequest request;
  std::string err;
  const std::string& runDir = inv.args[0];
  if (!IsFolder(runDir)) return Failure(runDir + " is not a folder; give the run folder");
  request.run.runDir = FullPath(runDir);
  request.run.configName = inv.get("config", "kivo.cfg");
  // The name is looked up inside the run folder, so an empty name or one with a slash is refused.
  if (request.run.configName.empty() || request.run.configName.find('/') != std::string::npos)
    return UsageError(c, "--config names the run configuration inside RUNDIR, without a folder");
  request.outDir = FullPath(inv.get("out"));
  // Both sides have gone through FullPath, so the comparison is between full paths and not between
  // the texts as typed.
  if (request.outDir == request.run.runDir)
    return UsageError(c, "--out must name another folder than the run folder");
  if (!FindKivoProgram(inv.get("kivo"), &request.run.kivo, &err)) return Failure(err);
  request.instrument = inv.get("instrument");
  request.target = inv.get("target");
  // The default of 20 runs a year, used unless the option gives a number from 2 to 1000.
  long iterations = 20;
  if (IntegerOption(inv, "max-iterations", 2, 1000, &iterations) != kOk) return kUsage;
  request.maxIterations = iterations;
  if (inv.has("tolerance")) {
    char* end = nullptr;
    // Kept in a named string because end points into its characters and is read after the call.
    const std::string t = inv.get("tolerance");
    request.tolerance = std::strtod(t.c_str(), &end);
    // The negated comparison also refuses "nan", for which a plain test for <= 0 would be false.
    // Trailing text as in "1e-4x" leaves end before the terminator, and "inf" fails the upper
    // bound.
    if (t.empty() || *end != '\0' || !(request.tolerance > 0) || request.tolerance >= 1)
      return UsageError(c, "--tolerance is a relative miss above 0 and below 1, such as 1e-4, " +
                               std::string("not ") + t);
  }
  RunOutputs run;
  if (!ReadRunOutputs(request.run.runDir, request.run.configName, &run, &err)) return Failure(err);
  // The path needs the forecast year and the last year of the run, so the outputs are read first.
  // A status of kUsage means the option text is at fault and is reported as such; other failures
  // are reported plainly.
  if (int status =
          ReadTargetPath(inv.get("path"), run.forecastYear, run.lastYear, &request.path, &err);
      status != kOk)
    return status == kUsage ? UsageError(c, err) : Failure(err);
  // The output files are checked ahead of the search, so a refused file name is reported before
  // time is spent on kivo runs.
  if (inv.has("csv") &&
      !MayReplaceOutput(inv.get("csv"), kCsvHeader, "a CSV table of a target", "--csv", &err))
    return Failure(err);
  if (inv.has("html") && !MayWritePage(inv.get("html"), "--html", &err)) return Failure(err);
  if (inv.has("xlsx") && !MayWriteWorkbook(inv.get("xlsx"), "--xlsx", &err)) return Failure(err);
  TargetResult result;
  const int status = SearchTarget(request, &result, &err);
  if (status == kUsage) return UsageError(c, err);
  // Statuses above kUsage mean the search was stopped; the value is passed on unchanged as the
  // exit status.
  if (status > kUsage) {
    std::fprintf(stderr,
                 "kivo-data target: stopped; nothing was written to %s, the runs of the search "
                 "were removed\n",
                 request.outDir.c_str());
    return status;
  }
  // Without years or a result folder there is nothing to tabulate. An error text decides between a
  // reported failure and the bare status.
  if (result.years.empty() || result.folder.empty()) return err.empty() ? status : Failure(err);
  // Contents are built in memory first and handed over together, so a workbook that fails to build
  // returns before CommitFiles is reached, and the CSV and the page are not replaced either.
  PendingFiles files;
  if (inv.has("csv")) {
    const std::string csv = Csv(result);
    files.Add(inv.get("csv"), std::vector<uint8_t>(csv.begin(), csv.end()));
  }
  if (inv.has("html")) {
    const std::string html = Html(request, result);
    files.Add(inv.get("html"), std::vector<uint8_t>(html.begin(), html.end()));
  }
  if (inv.has("xlsx")) {
    std::vector<uint8_t> bytes;
    if (!XlsxWorkbookBytes(Sheets(request, result), &bytes, &err)) return Failure(err);
    files.Add(inv.get("xlsx"), std::move(bytes));
  }
  // A failed commit takes precedence over the status of the search, and the table is not printed.
  if (int committed = CommitFiles(&files); committed != kOk) return committed;
  std::printf("target: %s by '%s'; the inputs of a run with the path found are in %s\n%s",
              request.target.c_str(), request.instrument.c_str(), result.folder.c_str(),
              FormatTable(Rows(request, result), {6}).c_str());
  // Unmet years go to standard error, which keeps standard output to the result line and the
  // table.
  for (const TargetYear& t : result.years)
    if (!t.met)
      std::fprintf(stderr,
                   "kivo-data target: %d: the target %s of %s is not met (%s); the closest "
                   "value of the instrument, %s, reaches %s; the run holds that value\n",
                   t.year, TableValue(t.target).c_str(), request.target.c_str(), t.why.c_str(),
                   TableValue(t.value).c_str(), TableValue(t.reached).c_str());
  // May differ from kOk although the files and the table are complete, as when a year missed its
  // target.
  return status;
}

}  // namespace

// The command is built on the first call and lives until the program ends, so the returned
// reference stays valid. Target reads its options by the names listed here, so a renamed option
// has to change in both places.
const Command& TargetCommand() {
  static const Command command = {
      "target",
      "",
      "RUNDIR --instrument FIX --target SERIES --path PATH --out DIR\n"
      "           [--tolerance T] [--max-iterations K] [--csv FILE] [--html FILE]\n"
      "           [--xlsx FILE] [--config FILE] [--kivo PATH]",
      "Find the path of an instrument that makes a target series follow a path.",
      "\nFIX is a fix of the text of 'macrofix compile' or 'fixbank compile' without\n"
      "its years and values: 'invtot c' (investment added), 'pce 3 c'. SERIES is a\n"
      "macro series (gdp) or a vector element (out3). PATH gives the target by\n"
      "year: 2025:1500,2026:1530, a CSV file of year,value lines, or growth:R[:FIRST\n"
      "[-LAST]], R percent a year from the value of the year before FIRST (FIRST the\n"
      "forecast year and LAST the run's last year unless given). For each year in\n"
      "order, the instrument's value that year is found by a secant search on kivo\n"
      "runs, the years before held at the values found, until the target is met\n"
      "within T relative to it (1e-4 unless given), at most K runs a year (20). The\n"
      "search runs up to the year searched in scratch folders that are removed;\n"
      "RUNDIR is only read. DIR/run receives RUNDIR's inputs (as 'shock' copies\n"
      "them) with the instrument's path joined to its fixes, unrun: a plain kivo run\n"
      "there gives what the final run of the search gave. The table (year, target,\n"
      "instrument, reached, runs) goes to standard output; --csv, --html and --xlsx\n"
      "write it too. A year whose target is not met is reported with the closest\n"
      "value and what it reaches, and the command ends with status 1. SIGINT stops\n"
      "the search and leaves nothing in DIR.\n",
      {{"instrument", true},
       {"target", true},
       {"path", true},
       {"out", true},
       {"tolerance", true},
       {"max-iterations", true},
       {"csv", true},
       {"html", true},
       {"xlsx", true},
       {"config", true},
       {"kivo", true}},
      1,
      1,
      Target};
  return command;
}
