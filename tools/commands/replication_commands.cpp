/*
 * Turns two parsed command lines into calls on the replication code. ReplicateCommand checks its
 * options and folders, fills a ReplicateRequest and either runs the replications or writes their
 * job lines. SummarizeCommand collects the values of finished replications, then prints a table or
 * builds CSV, HTML and workbook files. Both stop at the first problem and return its status. The
 * summary's files are built in memory and handed to a single CommitFiles call.
 */
#include "commands/replication_commands.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/file_util.h"
#include "formats/words.h"
#include "replicate/replicate.h"
#include "replicate/summarize.h"
#include "report/html_page.h"
#include "report/xlsx_workbook.h"

int ReplicateCommand(const Invocation& inv) {
  const Command& c = *inv.command;
  ReplicateRequest request;
  if (!inv.has("runs")) return UsageError(c, "give the number of replications with --runs N");
  long runs = 0, seed = 0, jobs = sysconf(_SC_NPROCESSORS_ONLN), only = 0;
  // sysconf gives -1 when it cannot tell the number of processors; one job at a time is then the
  // default that --jobs may replace.
  if (jobs < 1) jobs = 1;
  // The order matters: runs is read first because it is the upper bound of --only, so with --runs
  // 50 the range is 1 to 50. The 0 that only starts with lies outside that range and stands for
  // all replications.
  if (IntegerOption(inv, "runs", 1, 1000000, &runs) != kOk ||
      IntegerOption(inv, "seed", 0, 4294967295L, &seed) != kOk ||
      IntegerOption(inv, "jobs", 1, 1024, &jobs) != kOk ||
      IntegerOption(inv, "only", 1, runs, &only) != kOk)
    return kUsage;
  // With --runs 1000 the largest seed accepted is 4294966295. The bound also keeps the seed within
  // the 32 bits it is cast to below.
  if (seed + runs > 4294967295L)
    return UsageError(c, "--seed plus --runs must stay below 4294967296 (the largest seed)");
  if (inv.has("only") && inv.has("emit-jobs"))
    return UsageError(c,
                      "--only runs one replication, --emit-jobs writes the jobs of all: "
                      "give one of them");
  const std::string& runDir = inv.args[0];
  if (!IsFolder(runDir))
    return Failure(runDir + " is not a folder; give the run folder to replicate");
  request.runDir = FullPath(runDir);
  request.configName = inv.get("config", "kivo.cfg");
  if (request.configName.empty() || request.configName.find('/') != std::string::npos)
    return UsageError(c, "--config names the run configuration inside RUNDIR, without a folder");
  // Without --out, a run folder /data/a gives /data/a-replications: a folder beside the run, not
  // inside it.
  request.outDir = AbsolutePath(inv.get("out", request.runDir + "-replications"));
  request.kivo = inv.has("kivo") ? inv.get("kivo") : KivoBesideUs();
  if (request.kivo.empty() || access(request.kivo.c_str(), X_OK) != 0)
    return Failure("cannot run " +
                   (request.kivo.empty() ? "kivo: it is not beside kivo-data" : request.kivo) +
                   "; name the kivo program with --kivo PATH");
  request.kivo = FullPath(request.kivo);
  request.runs = runs;
  request.seed = static_cast<uint32_t>(seed);
  request.jobs = jobs;
  request.only = only;
  // Progress is asked for only when standard error is a terminal and the whole set runs in this
  // process.
  request.progress = isatty(2) != 0 && only == 0;
  if (request.outDir == request.runDir)
    return UsageError(c, "--out must name another folder than the run folder");
  // This check comes before --emit-jobs is looked at, so a folder that fails it gets no job lines
  // either.
  if (int status = CheckReplicableRun(request); status != 0) return status;
  if (inv.has("emit-jobs")) {
    std::string self = OwnPath();
    if (self.empty()) return Failure("cannot find this program's own path in /proc/self/exe");
    return EmitReplicationJobs(request, self, inv.get("emit-jobs"));
  }
  return RunReplications(request);
}

int SummarizeCommand(const Invocation& inv) {
  ReplicationValues values;
  std::string err;
  int status = CollectReplications(inv.args[0], SplitSeriesList(inv.get("series")), &values, &err);
  if (status == kUsage) return UsageError(*inv.command, err);
  if (status != kOk) return Failure(err);
  if (inv.has("baseline") && ReadBaseline(inv.get("baseline"), &values, &err) != 0)
    return Failure(err);
  // Incomplete folders do not stop the summary. With 12 incomplete and 88 complete ones the note
  // names the first ten, adds an ellipsis and says 12 of 100; it goes to standard error, apart
  // from the table.
  if (!values.incomplete.empty()) {
    std::string names;
    for (size_t i = 0; i < values.incomplete.size() && i < 10; ++i)
      names += (i == 0 ? "" : ", ") + values.incomplete[i];
    if (values.incomplete.size() > 10) names += ", ...";
    std::fprintf(stderr,
                 "kivo-data summarize: left out as not complete: %s (%zu of %zu folders); run "
                 "kivo-data replicate again to finish them\n",
                 names.c_str(), values.incomplete.size(),
                 values.incomplete.size() + values.replications.size());
  }
  // Every target is checked before the summary is computed, so a refused workbook also keeps the
  // CSV from being replaced.
  if (inv.has("csv") && !MayReplaceOutput(inv.get("csv"), "series,year,n,",
                                          "a CSV summary of replications", "--csv", &err))
    return Failure(err);
  if (inv.has("html") && !MayWritePage(inv.get("html"), "--html", &err)) return Failure(err);
  if (inv.has("xlsx") && !MayWriteWorkbook(inv.get("xlsx"), "--xlsx", &err)) return Failure(err);
  std::vector<SummaryRow> rows = Summarize(values);
  PendingFiles files;
  if (inv.has("csv")) {
    std::string csv = SummaryCsv(rows);
    files.Add(inv.get("csv"), std::vector<uint8_t>(csv.begin(), csv.end()));
  }
  if (inv.has("html")) {
    std::string html = SummaryHtml(values, rows);
    files.Add(inv.get("html"), std::vector<uint8_t>(html.begin(), html.end()));
  }
  if (inv.has("xlsx")) {
    std::vector<uint8_t> book;
    // A workbook that cannot be built ends the command before the commit, so files added earlier
    // are not committed without it.
    if (!XlsxWorkbookBytes(SummarySheets(values, rows), &book, &err)) return Failure(err);
    files.Add(inv.get("xlsx"), std::move(book));
  }
  if (!inv.has("csv") && !inv.has("html") && !inv.has("xlsx")) {
    std::printf("%zu replications, years %d-%d\n%s", values.replications.size(), values.firstYear,
                values.lastYear, SummaryTable(rows).c_str());
    return kOk;
  }
  if (int committed = CommitFiles(&files); committed != kOk) return committed;
  std::printf("summarize: %zu replications, %zu series, years %d-%d\n", values.replications.size(),
              values.columns.size(), values.firstYear, values.lastYear);
  return kOk;
}
