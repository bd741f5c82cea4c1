/*
 * Builds a base run and one run per shock from a folder's files, in memory, then runs them side by
 * side and reports the failures. PrepareShockInputs loads the files, decodes the existing fixes
 * into a FolderFixes, checks the shocks and adds each to its own copy of the inputs. A run's place
 * in the result is its number, 0 for the base and k for shock k, and folder names, labels and
 * --only rely on that. RunShockSet forks a runner per folder and skips folders whose marker
 * matches their inputs. EmitShockJobs writes the same runs as separate command lines.
 */
#include "replicate/shock_runs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "formats/file_util.h"
#include "formats/fix_text.h"
#include "images/bank_image.h"
#include "images/mac_fix_bank_writer.h"
#include "images/vam_image.h"
#include "replicate/replicate.h"
#include "replicate/run_folder.h"
#include "store/fix_bank.h"
#include "store/fix_types.h"
#include "store/group_home.h"
#include "store/mac_fix_bank.h"

namespace {

// The names of the banks made for runs whose folder has no bank of that kind.
constexpr const char* kNewVectorBank = "shockfix";
constexpr const char* kNewMacroBank = "shockmacro";

// The pointer leads into the vector, so it must not be kept across a push_back to the same vector.
ShockInput* FindInput(std::vector<ShockInput>* inputs, const std::string& name) {
  for (ShockInput& input : *inputs)
    if (input.name == name) return &input;
  return nullptr;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The folder's fixes and the stores a shock is compiled against, as read once.
struct FolderFixes {
  RunConfigText config;
  // The whole text from the inputs; PrepareShockInputs edits a copy of it, while `config` stays as
  // read.
  std::string configText;
  std::string vamName;
  VamImage vam;
  std::string vectorBank;  // configuration line 7; empty for none
  FixBank vectorFixes;     // its fixes (none when it has no file)
  bool haveVectorFile = false;
  std::string macroBank;  // configuration line 8; empty for none
  MacroFixBankImage macroFixes;
  // Needs both the .bnk and the .ind; one alone counts as no bank.
  bool haveMacroFile = false;
  bool haveDataBank = false;
  VeskBankImage dataBank;  // the macro bank, for the series a macro shock names
  std::string dataBankName;
};

// Folds the word "none" and an empty line into one case, so that callers test for an empty name.
std::string ConfigName(const RunConfigText& config, int line) {
  std::string name = config.name(line);
  return name == "none" ? "" : name;
}

// The VAM file has to be decoded before the vector fix bank, which is read against its number of
// entries. Returns 0, or 1 with *err; *f may then be partly filled.
int ReadFolderFixes(const std::vector<ShockInput>& inputs, const ShockRequest& request,
                    FolderFixes* f, std::string* err) {
  auto bytesOf = [&](const std::string& name) -> const std::vector<uint8_t>* {
    for (const ShockInput& input : inputs)
      if (input.name == name) return &input.bytes;
    return nullptr;
  };
  if (!ReadRunConfigText(request.runDir + "/" + request.configName, &f->config, err)) return 1;
  // Not tested for null: RunInputFiles puts the configuration in its list unconditionally, so
  // ReadRunInputs has loaded it.
  const std::vector<uint8_t>& configBytes = *bytesOf(request.configName);
  f->configText.assign(configBytes.begin(), configBytes.end());
  f->vamName = f->config.vamFile();
  const std::vector<uint8_t>* vam = bytesOf(f->vamName);
  if (vam == nullptr || !DecodeVamFile(*vam, f->vamName, &f->vam, err)) {
    if (vam == nullptr) *err = request.runDir + " has no VAM file " + f->vamName;
    return 1;
  }
  f->vectorBank = ConfigName(f->config, 7);
  if (const std::vector<uint8_t>* fin =
          f->vectorBank.empty() ? nullptr : bytesOf(f->vectorBank + ".fin")) {
    std::string why;
    if (!f->vectorFixes.decode(*fin, static_cast<int>(f->vam.layout.entries.size()), f->vamName,
                               &why)) {
      *err = request.runDir + "/" + f->vectorBank + ".fin: " + why;
      return 1;
    }
    f->haveVectorFile = true;
  }
  f->macroBank = ConfigName(f->config, 8);
  const std::vector<uint8_t>* bnk = f->macroBank.empty() ? nullptr : bytesOf(f->macroBank + ".bnk");
  const std::vector<uint8_t>* ind = f->macroBank.empty() ? nullptr : bytesOf(f->macroBank + ".ind");
  // Two decoders share the work: DecodeVeskBank gives names and values, MacFixBank gives each
  // fix's first year and text. They are joined by position, so both must see the same index file.
  if (bnk != nullptr && ind != nullptr) {
    VeskBankImage values;
    MacFixBank bank;
    std::string why, catalogue;
    if (!DecodeVeskBank(*bnk, *ind, request.runDir + "/" + f->macroBank, &values, err)) return 1;
    if (!bank.decodeIndex(*ind, &why, &catalogue)) {
      *err = request.runDir + "/" + f->macroBank + ".ind: " + why;
      return 1;
    }
    f->macroFixes.baseYear = values.baseYear;
    f->macroFixes.periods = values.periods;
    f->macroFixes.title = values.title;
    for (size_t k = 0; k < values.series.size() && k < bank.records.size(); ++k) {
      const std::string& name = values.series[k].name;
      size_t colon = name.find(':');
      MacroFixImage m;
      // A series name holds the fix's type after a colon: "abc:m" gives series abc and type m.
      // Without a colon, or with nothing behind it, the type is a blank.
      m.series = colon == std::string::npos ? name : name.substr(0, colon);
      m.type = colon == std::string::npos || colon + 1 >= name.size() ? ' ' : name[colon + 1];
      m.fromYear = bank.records[k].fromYear;
      m.values = values.series[k].values;
      m.text = bank.records[k].text;
      f->macroFixes.fixes.push_back(std::move(m));
    }
    f->haveMacroFile = true;
  }
  f->dataBankName = ConfigName(f->config, 10);
  if (!f->dataBankName.empty()) {
    const std::vector<uint8_t>* dbnk = bytesOf(f->dataBankName + ".bnk");
    const std::vector<uint8_t>* dind = bytesOf(f->dataBankName + ".ind");
    // A missing macro bank is no error at this point; CheckMacroShock refuses it when a macro
    // shock needs the bank.
    if (dbnk != nullptr && dind != nullptr) {
      if (!DecodeVeskBank(*dbnk, *dind, request.runDir + "/" + f->dataBankName, &f->dataBank, err))
        return 1;
      f->haveDataBank = true;
    }
  }
  return 0;
}

}  // namespace

// A shock whose second word is one letter is taken for a macro fix when it
// reads as neither: its problem is then a macro fix's.
int ReadShock(const std::string& text, long k, Shock* shock, std::string* err) {
  const std::string where = "shock " + std::to_string(k);
  // The text is repeated in the run's kShockFile and in the job list, where each job has to stay
  // on one line.
  if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos) {
    *err = where + " holds a line break; give each shock as one argument of one line";
    return 2;
  }
  std::vector<VectorFixText> vectors;
  std::vector<MacroFixText> macros;
  std::string vectorErr, macroErr;
  // Both parsers try the text, each with its own message, so that the more fitting one can be
  // chosen when both fail. When both succeed the vector fix wins.
  const bool vectorRead =
      ParseVectorFixes(text, where, &vectors, &vectorErr) && vectors.size() == 1;
  const bool macroRead = ParseMacroFixes(text, where, &macros, &macroErr) && macros.size() == 1;
  if (vectorRead) {
    shock->vector = vectors[0];
    return 0;
  }
  if (macroRead) {
    shock->isMacro = true;
    shock->macro = macros[0];
    return 0;
  }
  // Finds the second word. Each step passes npos on, so a text with fewer than two words ends with
  // `letter` false. In 'invtot c 2025 10' the word is "c", a letter, so the macro parser's message
  // is used; in 'pce 3 m 2025 1.01' it is "3", so the vector parser's is.
  size_t word = text.find_first_not_of(" \t");
  size_t gap = word == std::string::npos ? word : text.find_first_of(" \t", word);
  size_t second = gap == std::string::npos ? gap : text.find_first_not_of(" \t", gap);
  size_t secondEnd = second == std::string::npos ? second : text.find_first_of(" \t", second);
  const bool letter = second != std::string::npos &&
                      (secondEnd == std::string::npos ? text.size() : secondEnd) - second == 1 &&
                      std::isalpha(static_cast<unsigned char>(text[second]));
  // Neither parser objected, yet neither gave exactly one fix.
  if (vectorErr.empty() && macroErr.empty()) {
    *err = where + " (" + text +
           ") is empty; give one fix, such as 'invtot c 2025 10' or 'pce 3 m 2025 1.01'";
    return 2;
  }
  *err = (letter ? macroErr : vectorErr) + " (" + text + ")";
  return 2;
}

namespace {

// A run's vector fixes: the folder's with the shock appended to its
// variable's chain, the shock's values in the next element of the VAM
// file's vector fix.
int AddVectorShock(const FolderFixes& f, const Shock& shock, const std::string& text,
                   std::vector<ShockInput>* inputs, std::string* err) {
  // Status 2 below stands for a shock that does not fit the folder, status 1 for a folder with no
  // room for one more fix.
  const VectorFixText& s = shock.vector;
  const VamLayout& layout = f.vam.layout;
  const std::string where = "the shock '" + text + "': ";
  int e = layout.find(s.variable);
  if (e < 0 || layout.entries[static_cast<size_t>(e)].cols != 1 ||
      layout.entries[static_cast<size_t>(e)].type == 'p') {
    *err = where + f.vamName + " has no column vector named " + s.variable +
           "; a vector fix acts on one of its vectors";
    return 2;
  }
  if (!s.isGroup && s.sector > layout.entries[static_cast<size_t>(e)].rows) {
    *err = where + s.variable + " has the sectors 1 to " +
           std::to_string(layout.entries[static_cast<size_t>(e)].rows);
    return 2;
  }
  // The group "all" needs no definition, so groups.bin is not consulted for it.
  if (s.isGroup && s.group != "all") {
    // A group the run does not know is skipped by it: the shock would do nothing.
    std::vector<std::string> names;
    const ShockInput* groups = FindInput(inputs, "groups.bin");
    if (groups == nullptr || !DecodeGroupNames(groups->bytes, &names) ||
        std::find(names.begin(), names.end(), s.group) == names.end()) {
      *err = where + "the group " + s.group + " is not defined in the run folder's groups.bin" +
             "; the run would skip the fix (kivo-data groups compile defines groups)";
      return 2;
    }
  }
  // The values are written year by year over the VAM file's years, so a shock year outside them
  // would be dropped without a word.
  if (s.fromYear < f.vam.firstYear() || s.toYear > f.vam.lastYear()) {
    *err = where + f.vamName + " holds the years " + std::to_string(f.vam.firstYear()) + "-" +
           std::to_string(f.vam.lastYear());
    return 2;
  }
  const int count = f.vectorFixes.count;
  if (count >= kMaxFixes) {
    *err = where + "the vector fix bank holds " + std::to_string(count) +
           " fixes already, the most a bank holds";
    return 1;
  }
  std::vector<Fix> records;
  for (int i = 0; i < count; ++i) {
    // The folder's fixes serve every shock, so they are copied and not changed. The fields are
    // carried over one by one: a field new to Fix needs a line here too.
    const Fix& x = f.vectorFixes.fixes[static_cast<size_t>(i)];
    Fix r;
    r.next = x.next;
    r.isGroup = x.isGroup;
    r.word4 = x.word4;
    r.word6 = x.word6;
    r.sector = x.sector;
    r.word10 = x.word10;
    r.groupName = x.groupName;
    r.group = x.group;
    r.type = x.type;
    r.options = x.options;
    r.fromYear = x.fromYear;
    r.toYear = x.toYear;
    r.text = x.text;
    records.push_back(std::move(r));
  }
  // One chain head per VAM entry, holding the index of the variable's first fix, or -1 for none.
  // From there each record's `next` leads to the following one.
  std::vector<int16_t> heads(layout.entries.size(), -1);
  for (size_t d = 0; d < layout.entries.size(); ++d)
    heads[d] = f.haveVectorFile ? f.vectorFixes.head(static_cast<int>(d)) : int16_t{-1};
  Fix r = VectorFixRecord(s);
  records.push_back(std::move(r));
  // The end of the variable's chain.
  if (heads[static_cast<size_t>(e)] < 0) {
    // The shock's record was appended last, so its index is the old count.
    heads[static_cast<size_t>(e)] = static_cast<int16_t>(count);
  } else {
    // With 7 fixes in the bank, a head of 2, record 2 leading to 5 and record 5 ending the chain,
    // record 5 is made to lead to 7, the new one.
    int16_t at = heads[static_cast<size_t>(e)];
    // `guard` bounds the walk by the number of fixes, so links that form a loop cannot keep it
    // going for ever.
    for (int guard = 0; records[static_cast<size_t>(at)].next >= 0 && guard < count; ++guard)
      at = records[static_cast<size_t>(at)].next;
    records[static_cast<size_t>(at)].next = static_cast<int16_t>(count);
  }
  int fixEntry = layout.find("fix");
  // The shock uses element count + 1, counted from 1, so the vector needs at least that many rows.
  if (fixEntry < 0 || layout.entries[static_cast<size_t>(fixEntry)].cols != 1 ||
      layout.entries[static_cast<size_t>(fixEntry)].rows < count + 1) {
    *err = where + f.vamName + " needs a vector fix of " + std::to_string(count + 1) +
           " elements or more to hold the shock beside the folder's " + std::to_string(count) +
           " fixes; make fix longer in the layout";
    return 1;
  }
  // Changed in a copy, because the next shock starts from the folder's VAM file again.
  VamImage vam = f.vam;
  // Every year is written, so that nothing the element held before stays behind. With 3 fixes in
  // the folder and a shock of 10 and 12 for 2025 and 2026, v[3] becomes 10 and 12 in those years
  // and missing in the others.
  for (int y = vam.firstYear(); y <= vam.lastYear(); ++y) {
    float* v = vam.values(fixEntry, y, 1);
    v[count] = y >= s.fromYear && y <= s.toYear ? s.values[static_cast<size_t>(y - s.fromYear)]
                                                : kMissingValue;
  }
  const std::string bank = f.vectorBank.empty() ? kNewVectorBank : f.vectorBank;
  // Not null: ReadFolderFixes fails when the VAM file is not among the inputs.
  FindInput(inputs, f.vamName)->bytes = VamFileBytes(vam.layout, vam.records);
  const std::vector<uint8_t> fin = EncodeFixBank(heads, records);
  // PrepareShockInputs has put a bank under this name when the folder had none, so the choice of
  // name here and there must agree.
  if (ShockInput* input = FindInput(inputs, bank + ".fin")) {
    input->bytes = fin;
  } else {
    inputs->push_back({bank + ".fin", fin});
  }
  return 0;
}

// The checks on a macro shock before any run: its series is in the macro
// bank and its years in the fix bank's.
int CheckMacroShock(const FolderFixes& f, const Shock& shock, const std::string& text,
                    std::string* err) {
  const MacroFixText& s = shock.macro;
  const std::string where = "the shock '" + text + "': ";
  // This must come first: the checks below take the series, and without a macro fix bank the years
  // too, from this bank.
  if (!f.haveDataBank) {
    *err = where + "a macro fix acts on a series of the macro bank, and " + f.config.path +
           " names none (line 10)";
    return 2;
  }
  if (FindSeries(f.dataBank, s.series) < 0) {
    *err = where + f.dataBankName + ".bnk has no series " + s.series +
           "; the run would leave the fix out";
    return 2;
  }
  // The years of the macro fix bank the runs get: the folder's, else the macro bank's.
  const long first = f.haveMacroFile ? f.macroFixes.baseYear : f.dataBank.baseYear;
  // The last year counts itself: 40 periods from 1990 end in 2029.
  const long last = first + (f.haveMacroFile ? f.macroFixes.periods : f.dataBank.periods) - 1;
  // A shock from 2025 with three values runs to 2027.
  const long to = s.fromYear + static_cast<long>(s.values.size()) - 1;
  // Type 'r' and a negative first year are let through, since AddMacroFixes does not place their
  // values by year.
  if (s.type != 'r' && s.fromYear >= 0 && (s.fromYear < first || to > last)) {
    *err = where + "the macro fix bank holds the years " + std::to_string(first) + "-" +
           std::to_string(last);
    return 2;
  }
  if (!IsMacroFixType(s.type)) {
    *err = where + "type " + std::string(1, s.type) + " is not a macro fix type (" +
           MacroFixTypeLetters() + ")";
    return 2;
  }
  return 0;
}

// The macro fix bank a run gets: the folder's fixes, then the shock's when
// there is one; on the folder's years, else on the macro bank's.
void AddMacroFixes(const FolderFixes& f, const Shock* shock, std::vector<ShockInput>* inputs) {
  // A copy, so that each run holds the folder's fixes and its own shock but not the shocks of
  // other runs.
  MacroFixBankImage bank = f.macroFixes;
  if (!f.haveMacroFile) {
    bank.baseYear = f.dataBank.baseYear;
    bank.periods = static_cast<int16_t>(f.dataBank.periods);
    bank.title = "Shocks of " + f.config.name(1);
  }
  if (shock != nullptr) {
    const MacroFixText& s = shock->macro;
    MacroFixImage m;
    m.series = s.series;
    m.type = s.type;
    m.fromYear = s.fromYear;
    m.text = s.text;
    // At least two places, so that the two values of type 'r' fit even on a bank of one period;
    // the resize below goes back to the bank's length. Places that get no value stay missing.
    m.values.assign(static_cast<size_t>(std::max<int>(bank.periods, 2)), kMissingValue);
    if (s.type == 'r') {
      m.values[0] = s.values[0];
      m.values[1] = s.values[1];
    } else if (s.fromYear >= 0) {
      for (size_t k = 0; k < s.values.size(); ++k) {
        // The place is the distance from the bank's first year: on a bank from 1990, the second
        // value of a shock from 2025 goes to place 36.
        long at = s.fromYear - bank.baseYear + static_cast<long>(k);
        if (at >= 0 && at < static_cast<long>(m.values.size()))
          m.values[static_cast<size_t>(at)] = s.values[k];
      }
    }
    m.values.resize(static_cast<size_t>(bank.periods));
    bank.fixes.push_back(std::move(m));
  }
  const std::string name = f.macroBank.empty() ? kNewMacroBank : f.macroBank;
  for (const auto& [ext, bytes] :
       {std::pair<const char*, std::vector<uint8_t>>{".bnk", MacroFixBankBytes(bank)},
        {".ind", MacroFixIndexBytes(bank)}}) {
    // Both files come from the same image and have to be replaced together, because the index
    // describes the series of the bank.
    if (ShockInput* input = FindInput(inputs, name + ext)) {
      input->bytes = bytes;
    } else {
      inputs->push_back({name + ext, bytes});
    }
  }
}

// Loads the files in the order of RunInputFiles and appends them to *inputs. A listed file that
// cannot be read ends the preparation with status 1.
int ReadRunInputs(const ShockRequest& request, std::vector<ShockInput>* inputs, std::string* notes,
                  std::string* err) {
  RunConfigText config;
  std::vector<std::string> names;
  if (!FileExists(request.runDir + "/" + request.configName)) {
    *err = request.runDir + " has no run configuration " + request.configName +
           "; name it with --config FILE";
    return 1;
  }
  if (!ReadRunConfigText(request.runDir + "/" + request.configName, &config, err) ||
      !RunInputFiles(request.runDir, request.configName, config, &names, err))
    return 1;
  // A store the folder's last run wrote is taken as that run read it.
  std::string when;
  std::vector<std::string> unrecoverable;
  std::vector<SolvedStore> solvedStores;
  if (!SolvedStores(request.runDir, &solvedStores, &when, &unrecoverable, err)) return 1;
  std::vector<std::string> solved, sources;
  for (const std::string& name : names) {
    ShockInput input{name, {}};
    // Just the source changes: the input keeps the store's own name, so the bytes of a backup land
    // in the run's folder under the name the configuration uses.
    std::string source = name;
    for (const SolvedStore& s : solvedStores) {
      if (s.name != name) continue;
      source = s.source;
      solved.push_back(s.name);
      sources.push_back(s.source);
    }
    if (!ReadWholeFile(request.runDir + "/" + source, &input.bytes, err)) return 1;
    inputs->push_back(std::move(input));
  }
  auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
  };
  if (!solved.empty())
    *notes += "shock: " + list(solved) + " hold the results of the run of " + when +
              " (kivo-run.json); every run starts from what that run started from, " +
              list(sources) + "\n";
  if (!unrecoverable.empty())
    *notes += "shock: " + list(unrecoverable) + " hold the results of the run of " + when +
              " (kivo-run.json) and no .bak of what that run started from; the runs start from "
              "those results\n";
  return 0;
}

}  // namespace

// Padded to three digits but not cut: 7 gives shock-007 and 1234 gives shock-1234.
std::string ShockFolderName(long k) {
  if (k == 0) return "base";
  char name[32];
  std::snprintf(name, sizeof name, "shock-%03ld", k);
  return name;
}

// Returns 0, 1 when the folder's files are the obstacle, or 2 when a shock is. *runs is usable
// after 0 alone: a vector shock that fails late leaves it partly filled.
int PrepareShockInputs(const ShockRequest& request, std::vector<std::vector<ShockInput>>* runs,
                       std::string* notes, std::string* err) {
  std::vector<ShockInput> inputs;
  if (int status = ReadRunInputs(request, &inputs, notes, err); status != 0) return status;
  FolderFixes f;
  if (int status = ReadFolderFixes(inputs, request, &f, err); status != 0) return status;
  std::vector<Shock> shocks(request.shocks.size());
  bool anyVector = false, anyMacro = false;
  for (size_t k = 0; k < shocks.size(); ++k) {
    if (int status = ReadShock(request.shocks[k], static_cast<long>(k + 1), &shocks[k], err);
        status != 0)
      return status;
    // Macro shocks are checked here, before any run is built. Vector shocks are checked in
    // AddVectorShock, which looks for groups in the run's inputs.
    if (shocks[k].isMacro && CheckMacroShock(f, shocks[k], request.shocks[k], err) != 0) return 2;
    anyVector = anyVector || !shocks[k].isMacro;
    anyMacro = anyMacro || shocks[k].isMacro;
  }
  // Every run gets the banks any shock needs, so that only the shock differs.
  std::string configText = f.configText;
  // A configuration that names a bank without a file keeps its name, and the empty bank below is
  // made under it.
  if (anyVector && f.vectorBank.empty())
    configText = WithConfigValue(configText, 7, kNewVectorBank);
  if (anyVector && !f.haveVectorFile) {
    const std::string bank = f.vectorBank.empty() ? kNewVectorBank : f.vectorBank;
    // haveVectorFile stays false after this, so AddVectorShock still starts from a bank without
    // fixes and replaces this empty one.
    inputs.push_back(
        {bank + ".fin", EncodeEmptyFixBank(static_cast<int>(f.vam.layout.entries.size()))});
  }
  if (anyMacro && f.macroBank.empty()) configText = WithConfigValue(configText, 8, kNewMacroBank);
  // Without a shock this makes a bank with no fixes in it, which the base run and the vector
  // shocks keep.
  if (anyMacro && !f.haveMacroFile) AddMacroFixes(f, nullptr, &inputs);
  // Looked up after the banks were added, since a push_back can move the elements.
  FindInput(&inputs, request.configName)->bytes = Bytes(configText);
  if (anyMacro && !f.haveMacroFile)
    *notes += "shock: " + request.runDir + " has no macro fix bank; every run, the base too, " +
              "gets one (" + kNewMacroBank + "), since with one the investment equation's " +
              "value is stored in the forecast year too\n";
  if (anyVector && !f.haveVectorFile)
    *notes += "shock: " + request.runDir + " has no vector fix bank; every run, the base too, " +
              "gets one (" + (f.vectorBank.empty() ? kNewVectorBank : f.vectorBank) + ".fin)\n";
  runs->clear();
  std::vector<ShockInput> base = inputs;
  base.push_back({kShockFile, Bytes("# the base run\n")});
  runs->push_back(std::move(base));
  for (size_t k = 0; k < shocks.size(); ++k) {
    std::vector<ShockInput> run = inputs;
    int status = 0;
    if (shocks[k].isMacro) {
      AddMacroFixes(f, &shocks[k], &run);
    } else {
      status = AddVectorShock(f, shocks[k], request.shocks[k], &run, err);
    }
    if (status != 0) return status;
    // The shock's text is an input like the others, so it enters the digest: a shock worded
    // differently does not match a finished folder.
    run.push_back({kShockFile, Bytes(request.shocks[k] + "\n")});
    runs->push_back(std::move(run));
  }
  return 0;
}

namespace {

// The order of the inputs counts. PrepareShockInputs must add its files in the same order on each
// call, or finished folders would no longer be recognised.
std::string Digest(const std::vector<ShockInput>& inputs) {
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> contents;
  for (const ShockInput& input : inputs) {
    names.push_back(input.name);
    contents.push_back(input.bytes);
  }
  return InputsDigest(names, contents);
}

std::string RunLabel(const ShockRequest& request, long k) {
  return k == 0 ? std::string("the base run")
                : "shock " + std::to_string(k) + " (" + request.shocks[static_cast<size_t>(k - 1)] +
                      ")";
}

}  // namespace

// `runs` must hold the base and then one entry per shock of the request, and `only` must be
// negative or an index into it. `jobs` must be at least 1, or nothing is started, and at most the
// 1024 slots kept for the signal handler. A run that fails is reported and the others go on.
int RunShockSet(const ShockRequest& request, const std::vector<std::vector<ShockInput>>& runs) {
  // An existing path is accepted here; the test that follows tells a folder from a file.
  if (mkdir(request.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "kivo-data shock: cannot make the folder %s: %s; give another --out\n",
                 request.outDir.c_str(), std::strerror(errno));
    return 1;
  }
  if (!IsFolder(request.outDir)) {
    std::fprintf(stderr, "kivo-data shock: %s is a file, not a folder; give another --out\n",
                 request.outDir.c_str());
    return 1;
  }
  // In place before the first fork: the runners lead sessions of their own, so a signal that ended
  // this program alone would leave them running.
  StopSignals signals;
  struct Child {
    pid_t pid;
    long k;
  };
  std::vector<Child> running;
  // 0 is a valid choice, the base run, so a negative number stands for all runs.
  const long first = request.only >= 0 ? request.only : 0;
  const long last = request.only >= 0 ? request.only : static_cast<long>(runs.size()) - 1;
  // `complete` includes the runs counted in `skipped`.
  long next = first, complete = 0, skipped = 0, failed = 0;
  auto fail = [&](long k, const std::string& why) {
    ++failed;
    std::fprintf(stderr, "kivo-data shock: %s failed: %s\n", RunLabel(request, k).c_str(),
                 why.c_str());
  };
  for (;;) {
    // Fills the free places: with 4 jobs and 3 running it starts one more. The signal is tested
    // before each start, so that no new run begins after a stop.
    while (NotedStopSignal() == 0 && static_cast<long>(running.size()) < request.jobs &&
           next <= last) {
      const long k = next++;
      const std::vector<ShockInput>& inputs = runs[static_cast<size_t>(k)];
      const std::string folder = request.outDir + "/" + ShockFolderName(k);
      const std::string digest = Digest(inputs);
      ReplicationMarker marker;
      // A marker with the same inputs and configuration means the work is done. One that differs
      // is refused, so that earlier results are not overwritten. Without a readable marker the run
      // is made, again if need be.
      if (ReadReplicationMarker(folder, &marker)) {
        if (marker.inputs != digest || marker.config != request.configName) {
          fail(k, folder + " was made from other inputs (another shock, or the files of " +
                      request.runDir + " have changed since); give another --out or remove " +
                      "that folder");
        } else {
          ++complete;
          ++skipped;
        }
        continue;
      }
      std::vector<std::string> args = {request.kivo, request.configName, "--no-backup"};
      std::vector<char*> argv;
      // argv points into the strings of `args`, so `args` must not change or go away before the
      // fork. execv needs the null pointer at the end.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The seed is written as 0 and plays no part in the comparison above.
      const std::string text = ReplicationMarkerText({0, request.configName, digest});
      // fork copies the stdio buffers too, so they are emptied first.
      std::fflush(nullptr);
      pid_t pid = fork();
      // The child does not come back from this call, so the lines below run in the parent alone.
      if (pid == 0) RunKivoInFolder(folder, inputs, argv, text, "kivo-data shock", true);
      if (pid < 0) {
        fail(k, std::string("cannot start a process: ") + std::strerror(errno));
        continue;
      }
      running.push_back({pid, k});
      NoteRunning(pid, true);
    }
    // Tested before the wait: a signal that came between fork and NoteRunning found no entry for
    // that child, and it is stopped here through `running`.
    if (NotedStopSignal() != 0) {
      std::vector<pid_t> pids;
      for (const Child& c : running) pids.push_back(c.pid);
      StopAndWait(pids);
      std::fprintf(stderr,
                   "kivo-data shock: stopped; %zu running runs were ended and stay incomplete; "
                   "run the same command again to finish them\n",
                   running.size());
      // 130 after SIGINT (2) and 143 after SIGTERM (15).
      return 128 + NotedStopSignal();
    }
    if (running.empty()) break;
    int status = 0;
    // Takes whichever child ends first, so a short run frees its place while longer ones go on.
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      // A signal cut the wait short; the top of the loop decides whether to stop.
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < running.size(); ++i) {
      if (running[i].pid != pid) continue;
      // Taken out before the erase, which invalidates the element.
      const long k = running[i].k;
      // The process has been waited for, so its number can be given out again; the handler must
      // not signal it any more.
      NoteRunning(pid, false);
      running.erase(running.begin() + static_cast<long>(i));
      const std::string folder = request.outDir + "/" + ShockFolderName(k);
      const std::string where = "folder " + folder + ", log " + folder + "/kivo.log";
      // The runner raises on itself the signal that ended kivo, so kivo's end shows here. The
      // runner's own statuses come next and must precede the general test, which would report them
      // as kivo's.
      if (WIFSIGNALED(status)) {
        fail(k, "kivo was ended by signal " + std::to_string(WTERMSIG(status)) + "; " + where);
      } else if (WEXITSTATUS(status) == kInputsNotWritten) {
        fail(k, "the run's inputs could not be written into its folder; " + where);
      } else if (WEXITSTATUS(status) == kNotStarted) {
        fail(k, "kivo could not be started; " + where);
      } else if (WEXITSTATUS(status) == kMarkerNotWritten) {
        fail(k, "kivo ran, but the marker could not be written; " + where);
      } else if (WEXITSTATUS(status) != 0) {
        fail(k, "kivo ended with status " + std::to_string(WEXITSTATUS(status)) + "; " + where);
      } else {
        ++complete;
      }
      break;
    }
  }
  if (request.only < 0)
    std::printf(
        "shock: %ld runs (the base and %zu shock%s) in %s: %ld complete (%ld already were), "
        "%ld failed\n",
        last - first + 1, request.shocks.size(), request.shocks.size() == 1 ? "" : "s",
        request.outDir.c_str(), complete, skipped, failed);
  return failed == 0 ? 0 : 1;
}

int EmitShockJobs(const ShockRequest& request, const std::string& dataTool,
                  const std::string& jobsFile) {
  std::string text;
  // One more than the number of shocks, since 0 is the base: two shocks give three lines, with
  // --only 0, 1 and 2.
  for (size_t k = 0; k <= request.shocks.size(); ++k) {
    // Each line carries all the shocks and not just its own: --only counts positions among them,
    // and the banks added to every run depend on the whole set. The "--" keeps a shock that starts
    // with '-' from being read as an option.
    std::vector<std::string> args = {dataTool,           "shock",  request.runDir,    "--config",
                                     request.configName, "--out",  request.outDir,    "--kivo",
                                     request.kivo,       "--only", std::to_string(k), "--"};
    args.insert(args.end(), request.shocks.begin(), request.shocks.end());
    for (size_t a = 0; a < args.size(); ++a) text += (a == 0 ? "" : " ") + ShellQuote(args[a]);
    text += "\n";
  }
  // An existing file is recognised as an earlier job list by two arguments in its first line. They
  // must match what the loop above writes, or a second call could not replace its own output.
  auto earlierJobs = [](const std::vector<uint8_t>& head, uint64_t) {
    std::string first(head.begin(), std::find(head.begin(), head.end(), '\n'));
    return first.find(" shock ") != std::string::npos &&
           first.find(" --only ") != std::string::npos;
  };
  std::string err;
  if (!MayReplaceOutput(jobsFile, earlierJobs, "a list of shock jobs", "--emit-jobs", &err)) {
    std::fprintf(stderr, "kivo-data shock: %s\n", err.c_str());
    return 1;
  }
  PendingFiles files;
  files.Add(jobsFile, std::vector<uint8_t>(text.begin(), text.end()));
  if (!files.Commit(&err)) {
    std::fprintf(stderr, "kivo-data shock: %s\n", err.c_str());
    return 1;
  }
  std::printf("shock: %zu job lines in %s\n", request.shocks.size() + 1, jobsFile.c_str());
  return 0;
}
