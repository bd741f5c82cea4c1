/*
 * Finds, year after year, the values of one instrument that bring a target series onto a given
 * path, by repeated runs and secant steps. ReadTargetPath turns the option text into consecutive
 * years with values, or with NaN for a growth path. SearchTarget checks these against the base
 * run, then has Search::Trial make the runs in scratch, with the instrument written out by
 * InstrumentFix. Values found for earlier years stay in the fix while a later year is searched. A
 * last run over the run's full years supplies the reported values and the inputs saved in the run
 * folder.
 */
#include "replicate/target_search.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/command_line.h"
#include "formats/csv.h"
#include "formats/file_util.h"
#include "replicate/scratch_run.h"
#include "report/run_outputs.h"

namespace {

// Accepts text only when strtod uses all of it, so "1.5x" fails, as do "inf", "nan" and a number
// out of range. *value may be overwritten even when the result is false.
bool ReadNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older error would
  // make a good number fail.
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(*value);
}

bool ReadYear(const std::string& text, int* year) {
  long y;
  if (!ParseInteger(text, 1000, 9999, &y)) return false;
  *year = static_cast<int>(y);
  return true;
}

// A carriage return counts as blank at the end only, where the last field of a CRLF line could
// carry one.
std::string Trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(" \t");
  size_t b = text.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : text.substr(a, b - a + 1);
}

// A value as the fix text takes it: enough digits for a 32-bit value.
std::string FixNumber(double v) {
  // The cast rounds first, so the text shows the value a 32-bit reader gets back: 0.1 becomes
  // "0.100000001".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(static_cast<float>(v)));
  return buf;
}

// The target series of a run in `year`; NaN when missing.
double TargetValue(const RunOutputs& run, const std::string& target, int year) {
  std::vector<double> values = run.Series(target);
  // No series of that name: trailing digits are split off as an element number, so "out3" reads
  // element 3 of "out". A name without trailing digits, or of digits alone, leaves values empty
  // and ends as NaN.
  if (values.empty()) {
    size_t digits = target.find_last_not_of("0123456789");
    if (digits != std::string::npos && digits + 1 < target.size())
      values = run.Element(target.substr(0, digits + 1), std::atoi(target.c_str() + digits + 1));
  }
  long at = year - run.firstYear;
  return at >= 0 && at < static_cast<long>(values.size()) ? values[static_cast<size_t>(at)] : NAN;
}

// Makes the runs of one search. It keeps a reference to the request, which must outlive it, and
// remembers whether the notes have been printed.
class Search {
 public:
  Search(const TargetRequest& request, const std::string& scratch)
      : request_(request), scratch_(scratch) {}

  // One run with the instrument at `values` from the first target year, up to
  // `last` (the run's last year when 0); *reached receives the target in
  // `year`. Returns RunOnce's status, or 2 with *err.
  int Trial(const std::vector<double>& values, int last, int year, double* reached,
            std::string* err, std::vector<ShockInput>* used = nullptr,
            RunOutputs* outputs = nullptr) {
    // Asked before each run, so a noted signal ends the search here with status 128 plus its
    // number.
    if (int signal = NotedStop::Signal(); signal != 0) return 128 + signal;
    ShockRequest r = request_.run;
    const std::string fix = InstrumentFix(request_.instrument, request_.path.years[0], values);
    // The fix replaces any shocks in the copied request, so the instrument is the only one
    // applied.
    r.shocks = {fix};
    std::vector<std::vector<ShockInput>> runs;
    std::string notes;
    if (int status = PrepareShockInputs(r, &runs, &notes, err); status != 0) {
      *err = "the instrument '" + request_.instrument + "': " + *err +
             "; --instrument is one fix without its years and values, such as 'invtot c' or "
             "'pce 3 c'";
      return status;
    }
    // The notes of the shock runs, said of the search's runs.
    for (size_t at = 0; !notesShown_ && at < notes.size();) {
      size_t end = notes.find('\n', at);
      std::string line = notes.substr(at, end == std::string::npos ? end : end - at + 1);
      if (line.rfind("shock: ", 0) == 0) line = "target: " + line.substr(7);
      std::fputs(line.c_str(), stderr);
      at = end == std::string::npos ? notes.size() : end + 1;
    }
    notesShown_ = true;
    std::vector<ShockInput> inputs = runs[1];
    if (last != 0) inputs = WithConfigLines(inputs, r.configName, {{3, std::to_string(last)}});
    if (used != nullptr) *used = inputs;
    std::string runFolder;
    if (int status = RunOnce(r, inputs, fix, scratch_, &runFolder); status != 0) return status;
    RunOutputs out;
    if (!ReadRunOutputs(runFolder, r.configName, &out, err)) return 1;
    *reached = TargetValue(out, request_.target, year);
    // The values are in memory by now; removing the folder keeps a long search from piling up runs
    // in scratch.
    RemoveFolder(runFolder);
    if (outputs != nullptr) *outputs = std::move(out);
    return 0;
  }

 private:
  const TargetRequest& request_;
  std::string scratch_;
  bool notesShown_ = false;
};

}  // namespace

// Takes three forms: growth:R with optional years, the name of a CSV file, or YEAR:VALUE pairs.
// `first` and `last` serve only the growth form, as the years it does not give. Returns 0, 1 when
// the file cannot be read, or 2 for text that does not fit.
int ReadTargetPath(const std::string& text, int first, int last, TargetPath* path,
                   std::string* err) {
  *path = TargetPath();
  if (text.rfind("growth:", 0) == 0) {
    std::string rest = text.substr(7);
    size_t colon = rest.find(':');
    const std::string rate = rest.substr(0, colon);
    if (!ReadNumber(rate, &path->rate)) {
      *err = "--path " + text + ": '" + rate + "' is not a rate; give growth:R with R percent a " +
             "year, such as growth:2 or growth:2:2025-2030";
      return 2;
    }
    if (colon != std::string::npos) {
      const std::string years = rest.substr(colon + 1);
      // "2:2025-2030" gives rate "2" and both years; "2:2025" replaces only the first year and
      // keeps the caller's last.
      size_t dash = years.find('-');
      if (!ReadYear(years.substr(0, dash), &first) ||
          (dash != std::string::npos && !ReadYear(years.substr(dash + 1), &last))) {
        *err = "--path " + text + ": '" + years + "' are not years; give FIRST or FIRST-LAST";
        return 2;
      }
    }
    if (last < first) {
      *err = "--path " + text + ": the years run from " + std::to_string(first) + " to " +
             std::to_string(last) + "; give FIRST-LAST in order";
      return 2;
    }
    path->growth = true;
    for (int y = first; y <= last; ++y) {
      path->years.push_back(y);
      // The levels depend on a run's value in the year before, so NaN holds the place until
      // SearchTarget computes them.
      path->values.push_back(NAN);
    }
    return 0;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // An existing file wins over the reading as pairs.
  if (FileExists(text)) {
    std::vector<CsvRecord> records;
    if (!ReadCsvFile(text, &records, err)) return 1;
    for (const CsvRecord& r : records) {
      if (r.fields.size() != 2) {
        *err = Located(text, r.line, 1, "give two fields a line, year,value");
        return 2;
      }
      double v;
      // Tested only while no row has been taken; after that, text in the second field is an error
      // in the loop below.
      if (pairs.empty() && !ReadNumber(Trimmed(r.fields[1].text), &v)) continue;  // a header
      pairs.push_back({r.fields[0].text, r.fields[1].text});
    }
  } else {
    size_t start = 0;
    // The bound includes the end of the text, so an empty text or a trailing comma yields an empty
    // item and is refused instead of passing unnoticed.
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      const std::string item = text.substr(start, comma - start);
      size_t colon = item.find(':');
      if (colon == std::string::npos) {
        *err = "--path: '" + item + "' is not YEAR:VALUE; give 2025:1500,2026:1530, a CSV file " +
               "of year,value or growth:R";
        return 2;
      }
      pairs.push_back({item.substr(0, colon), item.substr(colon + 1)});
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  for (const auto& [yearText, valueText] : pairs) {
    int year;
    double value;
    if (!ReadYear(Trimmed(yearText), &year) || !ReadNumber(Trimmed(valueText), &value)) {
      *err = "--path " + text + ": '" + yearText + ":" + valueText + "' is not a year and a number";
      return 2;
    }
    // Gaps, repeats and descending years are refused: InstrumentFix writes one unbroken range of
    // years, and growth steps from each year to the next.
    if (!path->years.empty() && year != path->years.back() + 1) {
      *err = "--path " + text + ": " + std::to_string(year) + " follows " +
             std::to_string(path->years.back()) + "; give the years one after another";
      return 2;
    }
    path->years.push_back(year);
    path->values.push_back(value);
  }
  // Reached by a CSV file from which no row was taken. SearchTarget takes the first and last year
  // without checking, so an empty path must stop here.
  if (path->years.empty()) {
    *err = "--path " + text + " gives no year";
    return 2;
  }
  return 0;
}

// Writes the instrument, its years and one value per year: "invtot c" from 2025 with 1.5 and 2
// gives "invtot c 2025-2026 1.5 2", a single value "invtot c 2025 1.5". `values` must not be
// empty.
std::string InstrumentFix(const std::string& instrument, int first,
                          const std::vector<double>& values) {
  const int last = first + static_cast<int>(values.size()) - 1;
  std::string fix = Trimmed(instrument) + " " + std::to_string(first);
  if (last > first) fix += "-" + std::to_string(last);
  for (double v : values) fix += " " + FixNumber(v);
  return fix;
}

// Returns 0 when every year met its target, 1 when one did not or something failed, 2 for a
// request that does not fit, or the status of a failed run. A missed year still leaves the run
// folder written, with the reason in that year's `why`.
int SearchTarget(const TargetRequest& request, TargetResult* result, std::string* err) {
  const TargetPath& path = request.path;
  const std::string runFolder = request.outDir + "/" + kTargetRunFolder;
  if (FileExists(runFolder)) {
    *err = runFolder + " is there already and is left as it is; remove it or give another --out";
    return 2;
  }
  RunOutputs base;
  if (!ReadRunOutputs(request.run.runDir, request.run.configName, &base, err)) return 1;
  // A missing value in the first year does not condemn the target: a known series passes at once,
  // and an element passes if its number lies within the vector's length.
  if (std::isnan(TargetValue(base, request.target, base.firstYear)) &&
      base.Series(request.target).empty()) {
    size_t digits = request.target.find_last_not_of("0123456789");
    const std::string stem =
        digits == std::string::npos ? "" : request.target.substr(0, digits + 1);
    const int n = base.VectorLength(stem);
    if (n == 0 || digits + 1 >= request.target.size()) {
      *err = "--target " + request.target + " is neither a series of the macro bank nor an " +
             "element of a vector of " + base.vamPath + " (such as gdp or out3)";
      return 2;
    }
    const int k = std::atoi(request.target.c_str() + digits + 1);
    if (k < 1 || k > n) {
      *err = "--target " + request.target + ": " + stem + " has the elements 1 to " +
             std::to_string(n);
      return 2;
    }
  }
  if (path.years.front() < base.firstYear || path.years.back() > base.lastYear) {
    *err = "--path: the run goes from " + std::to_string(base.firstYear) + " to " +
           std::to_string(base.lastYear) + "; give target years in it";
    return 2;
  }
  ScratchFolder scratch;
  if (!scratch.Make(err)) return 1;
  NotedStop stop;
  Search search(request, scratch.path());
  // A copy, since a growth path has its NaN places filled in as the search goes on.
  std::vector<double> targets = path.values;
  std::vector<double> found;
  result->years.clear();
  bool allMet = true;
  // The first guess: no change for an m fix (1) or another (0), then the
  // value found the year before.
  const std::string instrument = Trimmed(request.instrument);
  const bool multiplies =
      instrument.size() > 2 && instrument.compare(instrument.size() - 2, 2, " m") == 0;
  for (size_t i = 0; i < path.years.size(); ++i) {
    const int year = path.years[i];
    TargetYear t;
    t.year = year;
    double x0 = found.empty() ? (multiplies ? 1.0 : 0.0) : found.back();
    // Rounded as FixNumber will round it, so the secant step reckons with the value the run really
    // used.
    x0 = static_cast<float>(x0);
    // The values of the years before are held, and only the last entry varies in this year's
    // trials.
    std::vector<double> values = found;
    values.push_back(x0);
    if (path.growth && i == 0 && year - 1 < base.firstYear) {
      *err = "--path growth: the year before " + std::to_string(year) + " is not in the run";
      return 2;
    }
    double f0v;
    RunOutputs first;
    // This first run's outputs are kept because a growth path takes its starting level from them.
    int status = search.Trial(values, year, year, &f0v, err, nullptr, &first);
    if (status != 0) return status;
    t.iterations = 1;
    if (path.growth) {
      if (i == 0) {
        // The year before the first, which the instrument does not reach.
        targets[0] = TargetValue(first, request.target, year - 1) * (1 + path.rate / 100);
      } else {
        // Grows from the previous target, not from what was reached, so a miss does not carry
        // over. At 2 percent from 1000 the targets are 1020, then 1040.4.
        targets[i] = targets[i - 1] * (1 + path.rate / 100);
      }
    }
    t.target = targets[i];
    // The tolerance is a share of the target: 0.001 at a target of 1500 allows a miss of 1.5. For
    // a target of 0 it is taken as an absolute miss.
    const double scale = t.target != 0 ? std::fabs(t.target) : 1.0;
    auto miss = [&](double reached) { return reached - t.target; };
    double f0 = miss(f0v);
    double bestX = x0, bestF = f0;
    // The secant needs a second point: 1 percent up from the first, so 200 gives 202, or 1 when
    // the first is 0, where a percentage would not move it.
    double x1 = static_cast<float>(x0 != 0 ? x0 + std::fabs(x0) * 0.01 : 1.0);
    double f1 = f0;
    bool met = std::fabs(f0) <= request.tolerance * scale;
    if (std::isnan(f0))
      t.why = "the run holds no value of " + request.target + " in " + std::to_string(year);
    // The first guess counts as a run, so maxIterations bounds all the runs of a year except the
    // final one. A guess that already meets the target skips the loop.
    while (!met && t.why.empty() && t.iterations < request.maxIterations) {
      values.back() = x1;
      double reached;
      status = search.Trial(values, year, year, &reached, err);
      if (status != 0) return status;
      ++t.iterations;
      f1 = miss(reached);
      if (std::isnan(f1)) {
        t.why = "the run holds no value of " + request.target + " in " + std::to_string(year);
        break;
      }
      // Secant steps can move away from the target, so the closest value so far is kept for a year
      // that is not met.
      if (std::fabs(f1) < std::fabs(bestF)) {
        bestX = x1;
        bestF = f1;
      }
      met = std::fabs(f1) <= request.tolerance * scale;
      if (met) break;
      // Equal misses would make the divisor of the secant step 0.
      if (f1 == f0) {
        t.why = request.target + " does not move with the instrument";
        break;
      }
      // The line through the last two points is followed to a miss of 0: misses of -30 at 0 and
      // -20 at 1 give 1 + 20 * 1 / 10 = 3.
      double x2 = static_cast<float>(x1 - f1 * (x1 - x0) / (f1 - f0));
      // Rounding gave the same value again, and another run with it would bring nothing new.
      if (x2 == x1) {
        t.why = "the instrument's value cannot be set finer (32-bit values)";
        break;
      }
      x0 = x1;
      f0 = f1;
      x1 = x2;
    }
    if (!met && t.why.empty())
      t.why = "not met within " + std::to_string(request.maxIterations) + " runs";
    t.met = met;
    // When met, the last entry is the value just run, be it the first guess or a later step. A
    // year not met still passes its best value on, and the search continues with the next year.
    t.value = met ? values.back() : bestX;
    allMet = allMet && met;
    found.push_back(t.value);
    result->years.push_back(t);
    std::fprintf(stderr, "target: %d %s %s (%d runs)\n", year, met ? "met" : "not met",
                 FixNumber(t.value).c_str(), t.iterations);
  }
  // The final run, over the run's years, in scratch too; DIR/run receives its
  // inputs, so that a plain run there gives what it gave.
  result->instrumentFix = InstrumentFix(request.instrument, path.years[0], found);
  std::vector<ShockInput> inputs;
  RunOutputs final;
  double ignored;
  if (int status = search.Trial(found, 0, path.years[0], &ignored, err, &inputs, &final);
      status != 0)
    return status;
  // Replaces the single-year trials as the source: the reported values come from the one run that
  // holds the whole path.
  for (TargetYear& t : result->years) t.reached = TargetValue(final, request.target, t.year);
  // Made only after the runs have succeeded, so a failed search creates no output folder. Only the
  // last folder of the path is made; its parent must exist.
  if (mkdir(request.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
    *err = "cannot make the folder " + request.outDir + ": " + std::strerror(errno) +
           "; give another --out";
    return 1;
  }
  // The files are gathered under another name in the same folder and renamed at the end, so the
  // run folder does not appear half filled. Remains of an earlier attempt are removed first.
  const std::string partial = request.outDir + "/.target-partial";
  RemoveFolder(partial);
  bool written = mkdir(partial.c_str(), 0777) == 0;
  if (written) {
    PendingFiles files;
    for (const ShockInput& input : inputs) files.Add(partial + "/" + input.name, input.bytes);
    const std::string note =
        "# the instrument's path that kivo-data target found\n" + result->instrumentFix + "\n";
    files.Add(partial + "/" + kShockFile, std::vector<uint8_t>(note.begin(), note.end()));
    written = files.Commit(err) && std::rename(partial.c_str(), runFolder.c_str()) == 0;
  }
  if (!written) {
    // A message already set is kept; errno serves only when there is none, and is read before
    // RemoveFolder can change it.
    if (err->empty()) *err = "cannot write " + runFolder + ": " + std::strerror(errno);
    RemoveFolder(partial);
    return 1;
  }
  result->folder = runFolder;
  return allMet ? 0 : 1;
}
