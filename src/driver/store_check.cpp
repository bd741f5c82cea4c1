#include "driver/store_check.h"

#include <cstdio>
#include <vector>

#include "base/console.h"
#include "base/support.h"
#include "driver/run_record.h"
#include "model/model_run.h"
#include "store/bytes.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "store/mac_fix_bank.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"

namespace {

// The first 16-bit word of a file (the group count of "groups.bin"), or
// false when the file is shorter.
bool FirstWord(const std::string& path, int16_t* word) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t bytes[2];
  // A file of one byte fails here and leaves *word alone, so the caller's 0 stands, as it does for
  // an absent file.
  bool ok = std::fread(bytes, 1, 2, f) == 2;
  std::fclose(f);
  if (ok) *word = GetI16(bytes);
  return ok;
}

}  // namespace

// Works as a smart pointer's deleter. The status has to be set before the delete, since the
// destructor is the last code that can act on it.
void CheckedVamDelete::operator()(VamFile* vam) const {
  vam->status = -1;  // the header is not written back
  delete vam;
}

// Returns early when the file is missing or cannot be opened, which leaves inputs.vam null and
// vamOpened unset. Once the file is open, nothing below returns early: years, variables and packed
// files are all tested in one pass.
void CheckVamFile(CheckInputs& inputs, CheckReport& report) {
  const CheckedConfig& config = inputs.config;
  if (!config.present[8] || config.vamFile.empty()) return;
  const std::string& name = config.vamFile;
  if (!FileReadable(name)) {
    // Started in another folder than the configuration's: its files are there.
    const size_t slash = config.file.find_last_of('/');
    // For "runs/base.cfg" the slash is at 4 and the folder is "runs"; if the VAM file is readable
    // there, the advice is to cd to runs and check base.cfg. A bare file name gives an empty
    // folder and skips this test.
    const std::string folder = slash == std::string::npos ? "" : config.file.substr(0, slash);
    if (!folder.empty() && FileReadable(folder + "/" + name)) {
      report.ErrorRunReports(
          config.file, 9, 0,
          "the VAM file " + Quoted(name) +
              " is not in the current folder, where kivo looks for the files the "
              "configuration names; it is in " +
              folder + ": start kivo there (cd " + folder + " && kivo " +
              config.file.substr(slash + 1) + " --check)");
      return;
    }
    // A folder of text sources whose stores have not been made.
    const std::string sources =
        FileReadable("layout.txt")
            ? "; this is a folder of text sources (layout.txt): scripts/run_sample.sh makes a run "
              "folder of them"
            : "";
    report.ErrorRunReports(
        config.file, 9, 0,
        "the VAM file " + Quoted(name) +
            " does not exist; give the name of an existing file (kivo-data vam create "
            "makes one)" +
            sources);
    return;
  }
  inputs.vam.reset(new VamFile);
  VamFile& vam = *inputs.vam;
  vam.readOnly = true;  // the check writes nothing
  if (vam.open(name, 0) != 0) {
    // Dropping the object matters beyond this function: CheckFixBanks takes a non-null inputs.vam
    // to mean an open VAM file.
    inputs.vam.reset();
    report.ErrorRunReports(
        name, 0, 0,
        "cannot be opened for reading and writing as a VAM file (see the message above)");
    return;
  }
  inputs.vamOpened = true;
  inputs.vamFirstYear = static_cast<int>(vam.firstYear);
  inputs.vamLastYear = static_cast<int>(vam.lastYear);
  for (int i = 0; i < vam.nvecs; ++i) inputs.vamEntries.insert(vam.entryName(i));
  int am = vam.find("AM");
  // The row count of "AM" serves as the number of sectors; without that entry, inputs.sectors
  // keeps the value it had.
  if (am >= 0) inputs.sectors = vam.rows[am];

  std::string years =
      std::to_string(inputs.vamFirstYear) + " to " + std::to_string(inputs.vamLastYear);
  if (config.yearsValid && config.firstYear < inputs.vamFirstYear) {
    report.ErrorRunReports(config.file, 2, 0,
                           "First year " + std::to_string(config.firstYear) +
                               " is before the years " + years + " of " + name +
                               "; start the run in " + std::to_string(inputs.vamFirstYear) +
                               " or later");
  }
  if (config.yearsValid && config.lastYear > inputs.vamLastYear) {
    report.ErrorRunReports(config.file, 3, 0,
                           "Last year " + std::to_string(config.lastYear) + " is after the years " +
                               years + " of " + name + "; end the run in " +
                               std::to_string(inputs.vamLastYear) +
                               " or earlier, or add the years to the VAM file");
  }
  // The VAM file is hashed only when a run record could name it.
  std::string when = !inputs.forRun ? PreviousRunOf(config.file, name) : "";
  // Empty when forRun is set, so nothing is said here; the start-up of a run prints its own rerun
  // note through RecordFilesBefore.
  if (!when.empty()) {
    report.Warning(name, 0, 0,
                   "holds the results of the run of " + when + " (" + RunRecordPath(config.file) +
                       "): a run's forecast years start from them, not from the original data; "
                       "the copy before that run is " +
                       name + ".bak");
  }
  for (const std::string& v : ModelVariableNames()) {
    if (vam.find(v) >= 0) continue;
    report.ErrorRunReports(name, 0, 0,
                           "holds no " + Quoted(v) + "; the model reads and writes it every year");
  }
  // Follows the same index as StoreFiles, but reports what that one skips. With two packed names,
  // 0 and 1 are accepted, while -1 and 2 are errors. The range test must stay ahead of the
  // FileReadable branch, which indexes packedNames with k. A missing file shared by two matrices
  // is reported for each of them.
  for (int i = 0; i < vam.nvecs; ++i) {
    if (vam.types[i] != 'p') continue;
    int k = vam.lags[i];
    if (k < 0 || k >= static_cast<int>(vam.packedNames.size())) {
      report.ErrorRunReports(name, 0, 0,
                             std::string("packed matrix ") + Quoted(vam.entryName(i)) +
                                 " names packed file " + std::to_string(k) +
                                 ", which the header lacks");
    } else if (!FileReadable(vam.packedNames[k])) {
      report.ErrorRunReports(name, 0, 0,
                             std::string("the packed file ") + Quoted(vam.packedNames[k]) + " of " +
                                 Quoted(vam.entryName(i)) + " does not exist");
    }
  }
}

// Needs nothing from CheckVamFile, only the configuration. The bank's files, its opening, its
// series and its years are tested in that order, since each test relies on the ones before it.
void CheckMacroBank(CheckInputs& inputs, CheckReport& report) {
  const CheckedConfig& config = inputs.config;
  if (!config.present[9] || config.macroBank.empty()) return;
  const std::string& name = config.macroBank;
  if (name == "none") {
    report.Warning(config.file, 10, 0,
                   "Macro bank none: the model's 29 macro series will be missing and every "
                   "macro total 0");
    return;
  }
  // Both files must be there before the bank is opened; the first one missing ends the check, so a
  // wrong name gives one message rather than two.
  for (const char* ext : {".bnk", ".ind"}) {
    if (!FileReadable(name + ext)) {
      report.ErrorRunReports(
          config.file, 10, 0,
          "the macro bank file " + Quoted(name + ext) +
              " does not exist; give the bank's name without .bnk (kivo-data bank "
              "create makes one)");
      return;
    }
  }
  VeskBank bank(name);  // read-only
  if (!bank.isOpen()) {
    report.ErrorRunReports(name + ".bnk", 0, 0,
                           "cannot be read as a macro bank (see the message above)");
    return;
  }
  std::vector<std::string> missing;
  for (const std::string& s : ModelSeriesNames()) {
    if (bank.find(s) < 0) missing.push_back(s);
  }
  for (const std::string& s : missing) {
    report.ErrorRunReports(name + ".ind", 0, 0,
                           "holds no series " + Quoted(s) +
                               "; the model reads and writes it (kivo-data bank import adds it)");
  }
  // The base year is itself a period, hence the - 1: a base year of 1960 with 60 periods ends in
  // 2019, and a configured last year of 2020 is an error.
  int first = bank.getBaseYear();
  int last = first + bank.periods - 1;
  if (config.yearsValid && config.lastYear > last) {
    report.Error(config.file, 3, 0,
                 "Last year " + std::to_string(config.lastYear) + " is after the years " +
                     std::to_string(first) + " to " + std::to_string(last) + " of the macro bank " +
                     name + "; the series of the later years would be lost");
  }
  if (config.yearsValid && config.firstYear < first) {
    report.Warning(config.file, 2, 0,
                   "First year " + std::to_string(config.firstYear) +
                       " is before the macro bank's first year " + std::to_string(first) +
                       "; the series take their first value there");
  }
}

// Tests three independent things in turn: the vector fix bank, the groups file and the macro fix
// bank. A failure in one does not keep the next from being tested.
void CheckFixBanks(CheckInputs& inputs, CheckReport& report) {
  const CheckedConfig& config = inputs.config;
  // The banks' own readers report what is wrong with a file; their pauses
  // do not wait during the check.
  ScopedConsole noPauses;
  const std::string fin = config.fixBank + ".fin";
  if (config.present[6] && !config.fixBank.empty() && !FileReadable(fin)) {
    report.ErrorRunReports(
        config.file, 7, 0,
        "the vector fix bank " + Quoted(fin) +
            " does not exist; give its name without .fin (kivo-data fixbank create "
            "makes an empty one)");
  } else if (config.present[6] && !config.fixBank.empty() && inputs.vam) {
    // Opening needs the VAM file, so when CheckVamFile could not supply one, only the absence of
    // the .fin file is reported. The bank is a local object, apart from the VectorFixBank the run
    // uses.
    FixBank bank;
    bank.open(config.fixBank, *inputs.vam);
    if (!bank.isOpen()) {
      report.ErrorRunReports(fin, 0, 0,
                             "cannot be used as the vector fix bank of " + inputs.config.vamFile +
                                 " (see the message above)");
    }
  }

  // A groups.bin that is absent or counts no groups is made empty by the run.
  int16_t groups = 0;
  // The count is read first so that load is not called on an absent file, which it would create.
  if (FirstWord(kGroupsFile, &groups) && groups != 0) {
    GroupHome home;
    home.load(kGroupsFile);
    // A count of 12 with 9 groups loaded is an error. The negative count needs its own test: with
    // -1 groups and none loaded, 0 < -1 is false and the damaged file would pass.
    if (groups < 0 || home.loaded < groups) {
      report.ErrorRunReports(
          kGroupsFile, 0, 0,
          "its groups cannot all be read (see the message above); make it again with "
          "kivo-data groups compile");
    }
  }

  const std::string& macro = config.macroFixBank;
  // Without a macro bank the run does not look for the macro fix bank.
  if (!config.present[7] || macro.empty() || macro == "none" || config.macroBank == "none") return;
  // Stops at the first missing file, so open is tried only when both are readable.
  for (const char* ext : {".bnk", ".ind"}) {
    if (FileReadable(macro + ext)) continue;
    report.ErrorRunReports(config.file, 8, 0,
                           "the macro fix bank file " + Quoted(macro + ext) +
                               " does not exist; give its name without .bnk, or none");
    return;
  }
  MacFixBank bank;
  if (bank.open(macro) != 0) {
    report.ErrorRunReports(macro + ".bnk", 0, 0,
                           "cannot be used as the macro fix bank (see the message above)");
  }
}
