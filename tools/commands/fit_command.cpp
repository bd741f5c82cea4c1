/*
 * Measures how closely a simulation follows the history held in a run folder. Fit checks its
 * options and output paths, gathers the input files as they stood before the folder was run, and
 * writes them to a data folder inside a scratch folder. That copy is read as the data, the same
 * inputs with other years in the configuration are run once, and FitLines compares the two sets of
 * outputs. The result goes to standard output as text, or to the requested files, which are
 * committed together at the end.
 */
#include "commands/fit_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/multipliers.h"
#include "formats/file_util.h"
#include "replicate/model_fit.h"
#include "replicate/run_folder.h"
#include "replicate/scratch_run.h"
#include "report/html_page.h"
#include "report/run_outputs.h"
#include "report/xlsx_workbook.h"

namespace {

constexpr const char* kCsvStart = "series,label,years,rmse,";

bool WriteInputs(const std::string& folder, const std::vector<ShockInput>& inputs,
                 std::string* err) {
  PendingFiles files;
  for (const ShockInput& input : inputs) files.Add(folder + "/" + input.name, input.bytes);
  return files.Commit(err);
}

// The data's folder has never been run, as the note ReadRunOutputs gives on
// standard error would say; that is what it is for, so the note is left out.
bool ReadDataFolder(const std::string& dir, const std::string& config, RunOutputs* data,
                    std::string* err) {
  // Text already buffered must leave before descriptor 2 is switched, or it would be lost in
  // /dev/null.
  std::fflush(stderr);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  // When either descriptor could not be had, standard error stays as it is and the read goes
  // ahead; the note then merely shows.
  if (saved >= 0 && null >= 0) dup2(null, 2);
  if (null >= 0) close(null);
  const bool read = ReadRunOutputs(dir, config, data, err);
  // What the read left in the buffer is flushed while descriptor 2 still points at /dev/null;
  // after the dup2 below it would reach the user.
  std::fflush(stderr);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  return read;
}

int Fit(const Invocation& inv) {
  const Command& c = *inv.command;
  std::string err;
  const std::string& runDir = inv.args[0];
  if (!IsFolder(runDir)) return Failure(runDir + " is not a folder; give the run folder");
  ShockRequest request;
  request.runDir = FullPath(runDir);
  request.configName = inv.get("config", "kivo.cfg");
  // The name is joined both to the run folder and to the scratch data folder, so it has to be a
  // bare file name.
  if (request.configName.empty() || request.configName.find('/') != std::string::npos)
    return UsageError(c, "--config names the run configuration inside RUNDIR, without a folder");
  if (!FindKivoProgram(inv.get("kivo"), &request.kivo, &err)) return Failure(err);
  // The output paths are tested before the simulation, so a refused file ends the command before
  // the run is paid for.
  if (inv.has("csv") &&
      !MayReplaceOutput(inv.get("csv"), kCsvStart, "a CSV table of a fit", "--csv", &err))
    return Failure(err);
  if (inv.has("html") && !MayWritePage(inv.get("html"), "--html", &err)) return Failure(err);
  if (inv.has("xlsx") && !MayWriteWorkbook(inv.get("xlsx"), "--xlsx", &err)) return Failure(err);
  // The inputs as they were before the folder's first run.
  RunConfigText config;
  std::vector<std::string> names;
  if (!ReadRunConfigText(request.runDir + "/" + request.configName, &config, &err) ||
      !RunInputFiles(request.runDir, request.configName, config, &names, &err))
    return Failure(err);
  std::string when;
  std::vector<std::string> unrecoverable;
  std::vector<SolvedStore> solved;
  if (!SolvedStores(request.runDir, &solved, &when, &unrecoverable, &err)) return Failure(err);
  FitResult result;
  result.dir = request.runDir;
  std::vector<ShockInput> inputs;
  for (const std::string& name : names) {
    ShockInput input{name, {}};
    // The bytes may come from an earlier copy while the input keeps its plain name: with
    // a.bin.orig chosen for a.bin, the scratch folder gets a.bin holding the bytes of a.bin.orig.
    const std::string file = DataStoreFile(request.runDir, name, solved);
    if (!ReadWholeFile(request.runDir + "/" + file, &input.bytes, &err)) return Failure(err);
    if (file != name) result.dataFiles.push_back(file);
    inputs.push_back(std::move(input));
  }
  // This only warns, and the fit goes on with the values found. A store with a .orig beside it is
  // passed over, as that is a copy from before.
  for (const std::string& name : unrecoverable)
    if (!FileExists(request.runDir + "/" + name + ".orig"))
      std::fprintf(stderr,
                   "kivo-data fit: %s holds the results of the run of %s and there is no copy "
                   "of it from before (%s.orig or .bak); its values are taken as the data\n",
                   name.c_str(), when.c_str(), name.c_str());
  ScratchFolder scratch;
  if (!scratch.Make(&err)) return Failure(err);
  const std::string dataDir = scratch.path() + "/data";
  // A failed mkdir leaves err empty, as WriteInputs is then not reached; the message below covers
  // that case.
  if (mkdir(dataDir.c_str(), 0777) != 0 || !WriteInputs(dataDir, inputs, &err))
    return Failure(err.empty() ? "cannot write the scratch folder " + dataDir : err);
  RunOutputs data;
  if (!ReadDataFolder(dataDir, request.configName, &data, &err)) return Failure(err);
  // With no store taken from a copy, the VAM file is named as the data, its path cut after dataDir
  // and the slash to be relative.
  if (result.dataFiles.empty()) result.dataFiles = {data.vamPath.substr(dataDir.size() + 1)};
  int from = data.firstYear, to = data.lastYear;
  if (YearRange(inv, data.firstYear, data.lastYear, &from, &to) != kOk) return kUsage;
  // Without --to the span ends at the last data year, held within the run and not before from. For
  // data to 2022 in a run to 2030, from 2000 gives 2022; from 2025 gives 2025, which the next test
  // refuses as a single year.
  if (!inv.has("to")) to = std::max(from, std::min(data.lastDataYear, data.lastYear));
  if (to <= from)
    return UsageError(c,
                      "the fit needs two years or more; give --from and --to (the data run "
                      "to " +
                          std::to_string(data.lastDataYear) + ")");
  // The simulation: the data years alone, the equations from the first of them.
  const std::vector<ShockInput> simInputs = WithConfigLines(
      inputs, request.configName,
      {{2, std::to_string(from)}, {3, std::to_string(to)}, {4, std::to_string(from)}});
  NotedStop stop;
  std::string folder;
  const int status = RunOnce(
      request, simInputs, "the simulation over " + std::to_string(from) + "-" + std::to_string(to),
      scratch.path(), &folder);
  if (status != 0) return status;
  RunOutputs simulated;
  if (!ReadRunOutputs(folder, request.configName, &simulated, &err)) return Failure(err);
  const int fitted =
      FitLines(data, simulated, from, to, SplitSeriesList(inv.get("series")), &result, &err);
  if (fitted == kUsage) return UsageError(c, err);
  // A noted stop ends the command before any output is made, with the shell's status for a signal:
  // 130 for signal 2.
  if (NotedStop::Signal() != 0) return 128 + NotedStop::Signal();
  if (!inv.has("csv") && !inv.has("html") && !inv.has("xlsx")) {
    const std::string text = FitText(result);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kOk;
  }
  // Nothing is written until CommitFiles, so a workbook that cannot be built leaves the CSV and
  // HTML files untouched too.
  PendingFiles files;
  if (inv.has("csv")) {
    const std::string csv = FitCsv(result);
    files.Add(inv.get("csv"), std::vector<uint8_t>(csv.begin(), csv.end()));
  }
  if (inv.has("html")) {
    const std::string html = FitHtml(result);
    files.Add(inv.get("html"), std::vector<uint8_t>(html.begin(), html.end()));
  }
  if (inv.has("xlsx")) {
    std::vector<uint8_t> bytes;
    if (!XlsxWorkbookBytes(FitSheets(result), &bytes, &err)) return Failure(err);
    files.Add(inv.get("xlsx"), std::move(bytes));
  }
  if (int committed = CommitFiles(&files); committed != kOk) return committed;
  std::printf("fit: %zu series, years %d-%d\n", result.lines.size(), from, to);
  return kOk;
}

}  // namespace

const Command& FitCommand() {
  static const Command command = {
      "fit",
      "",
      "RUNDIR [--from Y] [--to Y] [--series LIST] [--csv FILE] [--html FILE]\n"
      "           [--xlsx FILE] [--config FILE] [--kivo PATH]",
      "How well the model tracks the history of a run folder, by series.",
      "\nThe data are RUNDIR's stores as they were before its first run (NAME.orig,\n"
      "else the NAME.bak of a store its run record shows solved, else the store).\n"
      "The simulation is a kivo run of a copy of them over the years from..to (the\n"
      "run's first year to its last data year unless given) with the forecast year\n"
      "at the first of them, in a scratch folder that is removed; RUNDIR is only\n"
      "read. For each series: the years compared, the root mean squared error, the\n"
      "mean absolute percentage error, Theil's U (RMSE over the sum of the root mean\n"
      "squares of simulation and data: 0 a perfect fit), the sum of the squared\n"
      "relative misses (the optimiser's objective for that series) and the largest\n"
      "miss with its year. LIST separates by commas lines of the GDP accounts (gdp,\n"
      "pce:sum, inv:sum, gov:sum, ex:sum, im:sum), macro series and vectors (NAME,\n"
      "NAME:K, NAME:sum, NAMEK); without it GDP with its components, total output\n"
      "and every sector's output. Without --csv, --html or --xlsx the table goes\n"
      "to standard output; --html charts simulation against data by series.\n",
      {{"from", true},
       {"to", true},
       {"series", true},
       {"csv", true},
       {"html", true},
       {"xlsx", true},
       {"config", true},
       {"kivo", true}},
      1,
      1,
      Fit};
  return command;
}
