#include "driver/run_record.h"

#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "base/run_options.h"
#include "base/run_settings.h"
#include "base/sha256.h"
#include "driver/entry.h"
#include "driver/store_backup.h"
#include "store/vam_file.h"

namespace {

constexpr const char* kRecordName = "kivo-run.json";

struct FileState {
  bool exists = false;
  uint64_t size = 0;
  std::string sha256;
};

struct RecordedFile {
  std::string name;
  const char* role;  // "input", "store" (read and written), "output"
  FileState before;
};

struct Record {
  bool begun = false;
  long start = 0;
  std::vector<std::string> options;
  std::vector<RecordedFile> files;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string vamFile;
};

Record g_record;

FileState Probe(const std::string& path) {
  FileState s;
  s.exists = Sha256File(path, &s.sha256, &s.size);
  return s;
}

std::string StateJson(const FileState& s) {
  if (!s.exists) return "null";
  return "{\"size\": " + std::to_string(s.size) + ", \"sha256\": \"" + s.sha256 + "\"}";
}

std::string UtcTime(long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

void AddFile(const std::string& name, const char* role) {
  if (name.empty()) return;
  for (RecordedFile& f : g_record.files) {
    if (f.name != name) continue;
    // A file both read and written is a store.
    if (f.role != role) f.role = "store";
    return;
  }
  g_record.files.push_back({name, role, Probe(name)});
}

// The value of "key": "..." in the text of an earlier record, "" when absent.
std::string StringField(const std::string& text, const std::string& key) {
  std::string pattern = "\"" + key + "\": \"";
  size_t at = text.find(pattern);
  if (at == std::string::npos) return "";
  at += pattern.size();
  size_t end = text.find('"', at);
  return end == std::string::npos ? "" : text.substr(at, end - at);
}

std::string ReadAll(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  std::fclose(f);
  return text;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ConfigurationJson() {
  std::string j = "{\n";
  j += "    \"file\": " + JsonString(ConfigFileName) + ",\n";
  j += "    \"runTitle\": " + JsonString(Trimmed(RunTitle)) + ",\n";
  j += "    \"firstYear\": " + std::to_string(FirstYear) + ",\n";
  j += "    \"lastYear\": " + std::to_string(LastYear) + ",\n";
  j += "    \"forecastYear\": " + std::to_string(ForecastYear) + ",\n";
  j += "    \"useData\": " + JsonString(std::string(1, UseData)) + ",\n";
  j += "    \"vectorFixBank\": " + JsonString(FixBankName) + ",\n";
  j += "    \"macroFixBank\": " + JsonString(MacroFixBankName) + ",\n";
  j += "    \"vamFile\": " + JsonString(VamFileName) + ",\n";
  j += "    \"macroBank\": " + JsonString(MacroBankName) + ",\n";
  j += "    \"optimisationFile\": " + JsonString(OptimizeSpecName) + ",\n";
  j += "    \"stochasticRuns\": " + std::to_string(StochasticRuns) + ",\n";
  j += "    \"drawFlag1\": " + std::to_string(DrawFlag1) + ",\n";
  j += "    \"drawCoefficients\": " + std::to_string(DrawCoefficients) + "\n  }";
  return j;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string RunRecordPath(const std::string& configFile) {
  size_t slash = configFile.find_last_of('/');
  return slash == std::string::npos ? kRecordName : configFile.substr(0, slash + 1) + kRecordName;
}

void BeginRunRecord(long startSeconds, int argc, char** argv) {
  g_record = Record();
  g_record.begun = true;
  g_record.start = startSeconds;
  for (int i = 2; i < argc; ++i) g_record.options.push_back(argv[i]);
}

void RecordFilesBefore(const VamFile& vam) {
  if (!g_record.begun) return;
  AddFile(ConfigFileName, "input");
  for (const char* f : {"sectors.ttl", "groups.bin", "lastdata", "triang.iv", "PCESpread.dat",
                        "pce.eqn", "import.eqn", "heart.dim", "heart.dat"}) {
    AddFile(f, "input");
  }
  if (!FixBankName.empty()) AddFile(FixBankName + ".fin", "input");
  if (MacroFixBankName != "none" && !MacroFixBankName.empty()) {
    AddFile(MacroFixBankName + ".bnk", "input");
    AddFile(MacroFixBankName + ".ind", "input");
  }
  for (const std::string& f : StoreFiles(vam, MacroBankName)) AddFile(f, "store");
  // The companion bank is read beside the VAM file.
  std::string base = vam.fileName.substr(0, vam.fileName.rfind('.'));
  AddFile(base + ".bnk", "input");
  AddFile(base + ".ind", "input");
  if (Optimize == 'y') {
    AddFile(OptimizeSpecName, "input");
    AddFile(OptimizeSpecName.substr(0, OptimizeSpecName.find('.')) + ".dat", "output");
    AddFile("Amoeba.chk", "output");
    AddFile("Changes.chg", "output");
  }
  if (!TheRunOptions.fixLog.empty()) AddFile(TheRunOptions.fixLog, "output");
  g_record.vamFile = vam.fileName;

  // The rerun note: the VAM file is what the previous run left.
  for (const RecordedFile& f : g_record.files) {
    if (f.name != vam.fileName || !f.before.exists) continue;
    std::string when = PreviousRunOf(ConfigFileName, f.before.sha256);
    if (when.empty()) continue;
    std::printf(
        "Note: %s holds the results of the run of %s (%s); its forecast years start from them, "
        "not from the original data.\n",
        vam.fileName.c_str(), when.c_str(), RunRecordPath(ConfigFileName).c_str());
  }
}

std::string PreviousRunOf(const std::string& configFile, const std::string& vamSha256) {
  std::string previous = ReadAll(RunRecordPath(configFile));
  if (previous.empty() || StringField(previous, "vamFileSha256After") != vamSha256) return "";
  return StringField(previous, "start");
}

void AddRunRecordField(const std::string& key, const std::string& json) {
  for (auto& field : g_record.fields) {
    if (field.first == key) {
      field.second = json;
      return;
    }
  }
  g_record.fields.emplace_back(key, json);
}

bool WriteRunRecord(long endSeconds, int status) {
  if (!g_record.begun) return true;
  std::string j = "{\n";
  j += "  \"program\": \"kivo\",\n";
  j += "  \"version\": " + JsonString(kKivoVersion) + ",\n";
  j += "  \"start\": " + JsonString(UtcTime(g_record.start)) + ",\n";
  j += "  \"durationSeconds\": " + std::to_string(endSeconds - g_record.start) + ",\n";
  j += "  \"exitStatus\": " + std::to_string(status) + ",\n";
  j += "  \"options\": [";
  for (size_t i = 0; i < g_record.options.size(); ++i) {
    j += (i > 0 ? ", " : "") + JsonString(g_record.options[i]);
  }
  j += "],\n";
  j += "  \"configuration\": " + ConfigurationJson() + ",\n";
  for (const auto& [key, value] : g_record.fields)
    j += "  " + JsonString(key) + ": " + value + ",\n";
  std::string vamAfter;
  j += "  \"files\": [\n";
  for (size_t i = 0; i < g_record.files.size(); ++i) {
    const RecordedFile& f = g_record.files[i];
    FileState after = Probe(f.name);
    if (f.name == g_record.vamFile) vamAfter = after.sha256;
    j += "    {\"name\": " + JsonString(f.name) + ", \"role\": \"" + f.role +
         "\", \"before\": " + StateJson(f.before) + ", \"after\": " + StateJson(after) + "}";
    j += i + 1 < g_record.files.size() ? ",\n" : "\n";
  }
  j += "  ],\n";
  j += "  \"vamFile\": " + JsonString(g_record.vamFile) + ",\n";
  j += "  \"vamFileSha256After\": " + JsonString(vamAfter) + "\n}\n";

  const std::string path = RunRecordPath(ConfigFileName);
  const std::string partial = path + ".partial";
  FILE* out = std::fopen(partial.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(j.data(), 1, j.size(), out) == j.size();
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (ok && std::rename(partial.c_str(), path.c_str()) == 0) return true;
  std::remove(partial.c_str());
  std::printf("Cannot write the run record %s.\n", path.c_str());
  return false;
}
