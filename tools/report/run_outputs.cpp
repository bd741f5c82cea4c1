/*
 * Loads a run folder into one RunOutputs and then serves yearly series from it. ReadRunOutputs
 * works in a fixed order: the configuration gives the years and file names, the vector file is
 * checked to cover those years, and the macro bank, sector titles and last data year follow. The
 * accessors rely on these checks, so they are for an object whose read returned true. Series,
 * Element and Sum give one value per run year, or an empty list for a name that is not there.
 */
#include "report/run_outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "formats/csv.h"
#include "formats/file_util.h"
#include "images/bank_image.h"

namespace {

std::string InFolder(const std::string& dir, const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return dir + "/" + name;
}

// A year of the configuration: its leading digits.
bool ConfigYear(const RunOutputs& run, int line, int* year, std::string* err) {
  long value = run.config.integer(line);
  if (value < 1000 || value > 9999) {
    *err = Located(run.configPath, line, 1,
                   "'" + run.config.name(line) + "' is not a year; give four digits");
    return false;
  }
  *year = static_cast<int>(value);
  return true;
}

// The year of out in "lastdata", else the latest year there; 0 without any.
int LastDataYear(const std::string& path) {
  std::string text, err;
  if (!ReadWholeFile(path, &text, &err)) return 0;
  std::istringstream lines(text);
  std::string line;
  int latest = 0, out = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    int year = 0;
    if (!(fields >> name >> year)) continue;
    // Short years are widened: 97 becomes 1997 and 12 becomes 2012. Four-digit years from 1900 on
    // pass both tests unchanged.
    if (year < 25) year += 2000;
    if (year < 1900) year += 1900;
    // A later line for out replaces an earlier one; other names count only through the latest
    // year.
    if (name == "out") out = year;
    latest = std::max(latest, year);
  }
  return out ? out : latest;
}

// The missing-value test works on floats, so each double is narrowed for it. NaN then lets callers
// test with std::isfinite alone.
std::vector<double> Missing(std::vector<double> v) {
  for (double& x : v)
    if (IsMissingValue(static_cast<float>(x))) x = NAN;
  return v;
}

}  // namespace

std::string LastRunConfig(const std::string& dir) {
  // A record that does not read is reported where the run is read
  // (ReadRunOutputs); kivo.cfg is taken meanwhile.
  RunRecordData record;
  std::string ignored;
  if (!FileExists(dir + "/kivo-run.json") ||
      !ReadRunRecord(dir + "/kivo-run.json", &record, &ignored))
    return "kivo.cfg";
  const std::string& name = record.configuration.file;
  // A plain name in the folder; anything else (with a folder) is not taken.
  if (name.empty() || name.find_first_of("\\/") != std::string::npos ||
      !FileExists(dir + "/" + name))
    return "kivo.cfg";
  return name;
}

bool ReadRunOutputs(const std::string& dir, const std::string& config, RunOutputs* run,
                    std::string* err) {
  run->dir = dir;
  // realpath allocates its result, hence the free, and returns null on failure, when the folder is
  // shown as it was given. Freeing null does nothing.
  char* full = realpath(dir.c_str(), nullptr);
  run->where = full ? full : dir;
  std::free(full);
  run->configPath = InFolder(dir, config);
  if (!ReadRunConfigText(run->configPath, &run->config, err)) {
    if (!FileExists(run->configPath))
      *err += "; give the run folder (the folder kivo ran in) or --config FILE";
    return false;
  }
  // Every completed run leaves its record beside the configuration; without
  // one the forecast years are what the stores held before any run.
  const size_t slash = run->configPath.find_last_of('/');
  // A bare file name means the current directory. Otherwise the record is sought beside the
  // configuration, which may lie outside dir when config is an absolute path.
  const std::string record =
      (slash == std::string::npos ? std::string(".") : run->configPath.substr(0, slash)) +
      "/kivo-run.json";
  RunRecordData last;
  std::string why;
  // The outcome only decides which note goes to standard error; reading goes on in every case.
  switch (LastRunOf(record, &last, &why)) {
    case RecordedRun::kNone:
      std::fprintf(stderr,
                   "kivo-data: note: no kivo-run.json beside %s: kivo has not completed a run "
                   "there, so the forecast years hold what the stores held before any run\n",
                   run->configPath.c_str());
      break;
    case RecordedRun::kUnfinished:
      std::fprintf(stderr, "kivo-data: note: %s (%s)\n", why.c_str(), record.c_str());
      break;
    case RecordedRun::kDamaged:
      std::fprintf(stderr, "kivo-data: note: %s\n", why.c_str());
      break;
    case RecordedRun::kCompleted:
      break;
  }
  run->title = run->config.name(1);
  if (!ConfigYear(*run, 2, &run->firstYear, err) || !ConfigYear(*run, 3, &run->lastYear, err) ||
      !ConfigYear(*run, 4, &run->forecastYear, err))
    return false;
  if (run->lastYear < run->firstYear) {
    *err = Located(run->configPath, 3, 1, "the last year is before the first year");
    return false;
  }
  run->vamPath = InFolder(dir, run->config.vamFile());
  if (!ReadVamImage(run->vamPath, &run->vam, err, VamRead::kVectors)) return false;
  // Element and Sum ask the image for each run year without a range test of their own, so the
  // whole range has to be inside it here.
  if (run->firstYear < run->vam.firstYear() || run->lastYear > run->vam.lastYear()) {
    *err = Located(run->configPath, 2, 1,
                   "the run's years " + std::to_string(run->firstYear) + "-" +
                       std::to_string(run->lastYear) + " are not all in " + run->vamPath + " (" +
                       std::to_string(run->vam.firstYear()) + "-" +
                       std::to_string(run->vam.lastYear()) + ")");
    return false;
  }
  const std::string bank = run->config.name(10);
  // With none, bankPath stays empty, and Series takes that as having no series at all.
  if (bank != "none") {
    run->bankPath = InFolder(dir, BankBaseName(bank));
    if (!ReadVeskBankImage(run->bankPath, &run->bank, err)) return false;
  }
  const std::string titles = InFolder(dir, "sectors.ttl");
  if (FileExists(titles) && !ReadSectorTitles(titles, &run->sectors, err)) return false;
  run->lastDataYear = LastDataYear(InFolder(dir, "lastdata"));
  if (run->lastDataYear == 0) run->lastDataYear = run->forecastYear - 1;
  return true;
}

std::vector<double> RunOutputs::Series(const std::string& name) const {
  int s = bankPath.empty() ? -1 : FindSeries(bank, name);
  if (s < 0) return {};
  const std::vector<float>& values = bank.series[static_cast<size_t>(s)].values;
  std::vector<double> out;
  for (int y = firstYear; y <= lastYear; ++y) {
    // Values start at the bank's base year: with base year 1990, the year 2000 is at index 10. Run
    // years outside the stored values become missing, so the result keeps one entry per year.
    int at = y - bank.baseYear;
    out.push_back(at >= 0 && at < static_cast<int>(values.size()) ? values[static_cast<size_t>(at)]
                                                                  : kMissingValue);
  }
  return Missing(std::move(out));
}

// Zero stands for an unknown name, a failed shape lookup and a matrix alike; Element and Sum then
// return an empty list.
int RunOutputs::VectorLength(const std::string& name) const {
  int entry = vam.layout.find(name);
  EntryShape shape;
  if (entry < 0 || !vam.shape(entry, &shape) || shape.matrix) return 0;
  return shape.width;
}

std::vector<double> RunOutputs::Element(const std::string& name, int k) const {
  int entry = vam.layout.find(name);
  // A length of 0 makes every k fail here, so a negative entry never reaches vam.values.
  if (k < 1 || k > VectorLength(name)) return {};
  std::vector<double> out;
  for (int y = firstYear; y <= lastYear; ++y) out.push_back(vam.values(entry, y, 1)[k - 1]);
  return Missing(std::move(out));
}

std::vector<double> RunOutputs::Sum(const std::string& name) const {
  int n = VectorLength(name);
  if (n == 0) return {};
  int entry = vam.layout.find(name);
  std::vector<double> out;
  for (int y = firstYear; y <= lastYear; ++y) {
    const float* v = vam.values(entry, y, 1);
    double s = 0;
    for (int k = 0; k < n; ++k) s += v[k];
    out.push_back(s);
  }
  return out;
}

std::string RunOutputs::ElementName(int count, int k) const {
  // Titles are used only when there are as many as elements, since otherwise position k could name
  // the wrong sector. k must lie between 1 and count.
  if (sectors.size() == static_cast<size_t>(count)) return sectors[static_cast<size_t>(k - 1)].name;
  return std::to_string(k);
}
