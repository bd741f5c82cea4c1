/*
 * Collects the responses of a folder of shock runs and writes them as text, CSV, an HTML page or a
 * workbook. Multipliers turns the options into a MultiplierOptions, has CollectMultipliers fill
 * one MultiplierSet and hands that set to a renderer for each output asked for. The output paths
 * are checked before the runs are read, and the files are committed together at the end.
 */
#include "commands/multipliers_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/multipliers.h"
#include "commands/command_line.h"
#include "formats/file_util.h"
#include "report/html_page.h"
#include "report/xlsx_workbook.h"

namespace {

// Returns kOk when some runs were left out as incomplete, provided the rest could be collected;
// they are only named on standard error.
int Multipliers(const Invocation& inv) {
  const Command& c = *inv.command;
  MultiplierOptions options;
  options.series = SplitSeriesList(inv.get("series"));
  // Without --per the response is per unit. Any other word than the two is refused here, so the
  // comparison below can treat "not percent" as "unit".
  const std::string per = inv.get("per", "unit");
  if (per != "unit" && per != "percent")
    return UsageError(c, "--per is unit or percent, not " + per);
  options.percent = per == "percent";
  std::string err;
  // The words given here are the start of the heading that a CSV of this command is recognised by,
  // so they must agree with what MultiplierCsv writes first.
  if (inv.has("csv") && !MayReplaceOutput(inv.get("csv"), "shock,fix,series,",
                                          "a CSV table of multipliers", "--csv", &err))
    return Failure(err);
  if (inv.has("html") && !MayWritePage(inv.get("html"), "--html", &err)) return Failure(err);
  if (inv.has("xlsx") && !MayWriteWorkbook(inv.get("xlsx"), "--xlsx", &err)) return Failure(err);
  MultiplierSet set;
  int status = CollectMultipliers(inv.args[0], options, &set, &err);
  // A usage status is reported together with the command, as a wrong option value, and other
  // failures by their message alone.
  if (status == kUsage) return UsageError(c, err);
  if (status != kOk) return Failure(err);
  // The warning goes to standard error, which keeps the table on standard output free of it when
  // that is sent to a file.
  if (!set.incomplete.empty()) {
    std::string names;
    for (const std::string& name : set.incomplete) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr,
                 "kivo-data multipliers: left out as not complete: %s; run kivo-data shock "
                 "again to finish them\n",
                 names.c_str());
  }
  // The text table is printed only when no file is asked for; otherwise one summary line follows
  // the commit.
  if (!inv.has("csv") && !inv.has("html") && !inv.has("xlsx")) {
    const std::string text = MultiplierText(set);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kOk;
  }
  PendingFiles files;
  if (inv.has("csv")) {
    const std::string csv = MultiplierCsv(set);
    files.Add(inv.get("csv"), std::vector<uint8_t>(csv.begin(), csv.end()));
  }
  if (inv.has("html")) {
    const std::string html = MultiplierHtml(set);
    files.Add(inv.get("html"), std::vector<uint8_t>(html.begin(), html.end()));
  }
  if (inv.has("xlsx")) {
    std::vector<uint8_t> bytes;
    // A workbook that can't be built ends the command before the commit, so the CSV and the page
    // added above are not committed either.
    if (!XlsxWorkbookBytes(MultiplierSheets(set), &bytes, &err)) return Failure(err);
    files.Add(inv.get("xlsx"), std::move(bytes));
  }
  if (int committed = CommitFiles(&files); committed != kOk) return committed;
  // The number of series is read from the first shock alone, so this line needs a set with at
  // least one shock.
  std::printf("multipliers: %zu shocks, %zu series, years %d-%d\n", set.shocks.size(),
              set.shocks[0].lines.size(), set.firstYear, set.lastYear);
  return kOk;
}

}  // namespace

// Built once at the first call and shared afterwards. An option added to the list here has no
// effect until Multipliers looks it up by the same name.
const Command& MultipliersCommand() {
  static const Command command = {
      "multipliers",
      "",
      "DIR [--series LIST] [--per unit|percent] [--csv FILE] [--html FILE]\n"
      "           [--xlsx FILE]",
      "Multipliers of the shock runs in DIR: responses by year, per unit, cumulative.",
      "\nReads the complete runs that 'kivo-data shock' made in DIR and gives, for each\n"
      "shock and each series, the response year by year (the shocked run less the\n"
      "base run), the response per unit of the shock and the cumulative response,\n"
      "with an impact table for the shock's first year. A shock's size is its value\n"
      "in its first year: what a c fix adds, the change an m fix makes to the base\n"
      "run's level (value - 1 times the level), or the change a level fix makes; the\n"
      "size of other types (growth, index, expression, keep) is no fixed amount, and\n"
      "they get differences only. --per percent gives the response in percent of the\n"
      "base per percent of the shock. LIST separates by commas lines of the GDP\n"
      "accounts (gdp, pce:sum, inv:sum, gov:sum, ex:sum, im:sum), macro series and\n"
      "vectors (NAME for every element, NAME:K, NAME:sum); without it GDP with its\n"
      "components, total output and every sector's output. Without --csv or --html\n"
      "a text table goes to standard output; --csv FILE every shock, series and year;\n"
      "--html FILE a page with charts; --xlsx FILE a workbook with the impact and a\n"
      "sheet per shock with a chart. The same runs give the same tables, whatever\n"
      "ran them.\n",
      {{"series", true}, {"per", true}, {"csv", true}, {"html", true}, {"xlsx", true}},
      1,
      1,
      Multipliers};
  return command;
}
