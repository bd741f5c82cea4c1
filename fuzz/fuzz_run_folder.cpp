// Fuzzes the readers of a run folder after a run: the data tool's readers of
// the run configuration, "sectors.ttl", "lastdata", the run record
// "kivo-run.json" and a replication's "replication.done", with the VAM file
// and the macro bank they lead to; the program's reader of its previous run
// record; the summary of a replication folder and of a baseline run; and the
// first bytes of an earlier output that decide whether it may be replaced.
// The input holds the files in the order of kFiles (see WriteInputParts); the
// same folder is the baseline and, copied, replication 1 of "reps".
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_record.h"
#include "formats/file_util.h"
#include "replicate/run_folder.h"
#include "replicate/summarize.h"
#include "report/run_outputs.h"
#include "support/scratch_files.h"

namespace {

const std::vector<std::string> kFiles = {
    "run/kivo.cfg",         "run/sectors.ttl", "run/lastdata",  "run/kivo-run.json",
    "run/replication.done", "run/model.vam",   "run/macro.bnk", "run/macro.ind",
    "run/model.vam.bak",    "output"};

void ReadTheFolder() {
  std::string err, start;
  RunConfigText config;
  if (ReadRunConfigText("run/kivo.cfg", &config, &err)) {
    config.drawsCoefficients();
    config.vamFile();
    std::vector<std::string> files;
    RunInputFiles("run", "kivo.cfg", config, &files, &err);
  }
  RunOutputs outputs;
  if (ReadRunOutputs("run", LastRunConfig("run"), &outputs, &err)) {
    const int count = outputs.VectorLength("out");
    for (int k = 1; k <= count; ++k) outputs.ElementName(count, k);
    outputs.Series("gdp");
    outputs.Sum("out");
  }
  std::vector<SolvedStore> solved;
  std::vector<std::string> withoutBackup;
  SolvedStores("run", &solved, &start, &withoutBackup, &err);
  PreviousRunOf("run/kivo.cfg", std::string(64, '0'));
  ReplicationMarker marker;
  ReadReplicationMarker("run", &marker);

  std::error_code error;
  std::filesystem::remove_all("reps", error);
  std::filesystem::create_directory("reps", error);
  std::filesystem::copy("run", "reps/rep-0001", error);
  for (const std::vector<std::string>& series :
       {std::vector<std::string>{}, std::vector<std::string>{"out", "gdp", "out:2", "out:sum"}}) {
    ReplicationValues values;
    if (CollectReplications("reps", series, &values, &err) != 0) continue;
    ReadBaseline("run", &values, &err);
    std::vector<SummaryRow> rows = Summarize(values);
    SummaryCsv(rows);
    SummaryTable(rows);
  }
  MayReplaceOutput("output", "<!DOCTYPE html", "an HTML page", "--html", &err);
  MayReplaceOutput("output", "series,year,n,", "a summary", "--csv", &err);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder("fuzz_run_folder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInputParts(data, size, kFiles);
  ReadTheFolder();
  return 0;
}
