/*
 * Finds the place in the model that an objective name stands for and sums how far a trial run
 * strays from the stored values. Resolve binds a series or a vector element and copies the stored
 * values once, so later trials are measured against fixed numbers. For each trial, Begin clears
 * the sum, AddYear adds one year and Value gives the result. AddYear has to run while the model
 * still holds that year, because a vector element is read from memory that has no year index.
 */
#include "optim/objective_target.h"

#include <cstdio>
#include <cstring>

#include "base/missing_value.h"
#include "base/names.h"
#include "base/run_settings.h"
#include "store/bytes.h"
#include "store/declared_vars.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"

ObjectiveTarget TrialObjective;

namespace {

constexpr const char* kSkipped =
    "The optimisation is skipped; the model runs once with the coefficients of heart.dat.\n";

// The model's series bound to bank series `name`, or null.
Tseries* BoundSeries(const std::string& name) {
  // A position in the bank serves as the index into SeriesTable too, so the bound check covers a
  // bank with more series than the table.
  int k = MacroBank.isOpen() ? MacroBank.find(name) : -1;
  if (k < 0 || static_cast<size_t>(k) >= SeriesTable.size()) return nullptr;
  return SeriesTable[static_cast<size_t>(k)];
}

// The record of the declared, loaded vector `stem`, or -1.
int DeclaredVector(const std::string& stem) {
  for (int k = 0; k < matcount; ++k) {
    const matid& rec = matids[k];
    if (rec.type == 'v' && rec.loaded == 'y' && std::strcmp(rec.name, stem.c_str()) == 0) return k;
  }
  return -1;
}

// Value `k` (from 0) of the values at `position` for `year` in the VAM file;
// the missing value when the file has no such year or cannot be read.
float StoredVamValue(VamFile& vam, int year, int32_t position) {
  int64_t offset = vam.valueOffset(year, position);
  FILE* f = vam.openFile();
  uint8_t bytes[4];
  // The tests run from left to right, so no seek is tried with a negative offset or without a
  // file.
  if (offset < 0 || f == nullptr || std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(bytes, 1, 4, f) != 4) {
    return kMissingValue;
  }
  return GetF32(bytes);
}

}  // namespace

bool ObjectiveTarget::Resolve(const std::string& name, std::string* err) {
  *this = ObjectiveTarget();
  name_ = name;
  firstYear_ = FirstYear;
  // Both ends count: 1990 to 1995 gives 6 years. A reversed range gives 0, which leaves stored_
  // empty and makes AddYear add nothing.
  const int years = LastYear >= FirstYear ? LastYear - FirstYear + 1 : 0;
  if (name.empty()) {
    *err = "No objective: the first line of the optimisation parameter file " + OptimizeSpecName +
           " (line 13 of " + ConfigFileName +
           ") must start with a macro series such as invtot or a vector element such as out3.\n" +
           kSkipped;
    return false;
  }

  // Series are tried first, so a series named like a vector element hides that element.
  if (Tseries* series = BoundSeries(name)) {
    series_ = series;
    std::vector<float> bank;
    if (MacroBank.readSeries(name, bank, -1) != 0) bank.clear();
    const int base = static_cast<int>(static_cast<float>(MacroBank.baseYear) + 0.00001f);
    for (int t = FirstYear; t < FirstYear + years; ++t) {
      // The bank is indexed by years since its base: base 1970 and year 1975 give index 5. Years
      // past its end are stored as missing, which keeps stored_ at one entry per year.
      int d = t - base < 0 ? 0 : t - base;
      stored_.push_back(static_cast<size_t>(d) < bank.size() ? bank[static_cast<size_t>(d)]
                                                             : kMissingValue);
    }
    return true;
  }

  std::string stem;
  int element = SplitNameNumber(name.c_str(), &stem);
  int record = DeclaredVector(stem);
  if (record >= 0 && element >= 1 && element <= matids[record].size) {
    record_ = record;
    element_ = element;
    VamFile& vam = *static_cast<VamFile*>(matids[record].bank);
    for (int t = FirstYear; t < FirstYear + years; ++t) {
      // Elements count from 1, so position 10 and element 3 read value 12.
      stored_.push_back(StoredVamValue(vam, t, matids[record].position + element - 1));
    }
    return true;
  }

  if (record >= 0) {
    *err = "The objective " + name + " of " + OptimizeSpecName + " names element " +
           std::to_string(element) + " of " + stem + ", which has " +
           std::to_string(matids[record].size) +
           " elements; give an element from 1 on the first line of " + OptimizeSpecName + ".\n" +
           kSkipped;
  } else {
    *err = "The objective " + name + " on the first line of " + OptimizeSpecName +
           " is neither a macro series of the model nor an element of one of its vectors"
           " (such as invtot or out3); correct that line.\n" +
           kSkipped;
  }
  return false;
}

float ObjectiveTarget::ModelValue(int16_t year) {
  if (series_ != nullptr) return series_->at(year);
  const matid& rec = matids[record_];
  // The record is tested on each call because the vector may have been unloaded since Resolve.
  if (rec.loaded != 'y' || rec.values == nullptr) return kMissingValue;
  return rec.values[element_ - 1];
}

void ObjectiveTarget::AddYear(int16_t year) {
  int d = year - firstYear_;
  if (series_ == nullptr && record_ < 0) return;
  if (d < 0 || static_cast<size_t>(d) >= stored_.size()) return;
  const float stored = stored_[static_cast<size_t>(d)];
  // A stored 0 would be a division by zero below, and a missing value is no measure of fit.
  if (IsMissingValue(stored) || stored == 0.0f) return;
  // A stored 200 against a model value of 210 gives 0.05 and adds 0.0025, so series of different
  // size weigh alike.
  const double relative = (static_cast<double>(ModelValue(year)) - stored) / stored;
  sum_ += relative * relative;
}
