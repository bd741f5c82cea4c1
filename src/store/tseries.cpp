#include "store/tseries.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/missing_value.h"
#include "store/declared_vars.h"
#include "store/vesk_bank.h"

namespace {

// A series as the bank delivered it, with the frequency byte it set.
struct SeriesCopy {
  int16_t wanted = 0;
  std::vector<float> values;
  int status = 0;
  int16_t frequency = 0;
};

bool keepCopies = false;
std::map<std::string, SeriesCopy> seriesCopies;

// bank.readSeries, or the copy of its first result while copies are kept.
int ReadBankSeries(VeskBank& bank, const std::string& name, std::vector<float>& values,
                   int16_t wanted) {
  if (!keepCopies) return bank.readSeries(name, values, wanted);
  auto found = seriesCopies.find(name);
  if (found == seriesCopies.end() || found->second.wanted != wanted) {
    SeriesCopy copy;
    copy.wanted = wanted;
    copy.status = bank.readSeries(name, copy.values, wanted);
    copy.frequency = bank.frequency;
    found = seriesCopies.insert_or_assign(name, std::move(copy)).first;
  }
  values = found->second.values;
  bank.frequency = found->second.frequency;
  return found->second.status;
}

// The bank's base year, rounded the way series offsets count it.
int BaseYear(const VeskBank& bank) {
  return static_cast<int>(static_cast<float>(bank.baseYear) + 0.00001f);
}

// Years from the bank's base year to the VAM file's last year.
int RunLength(const VeskBank& bank) {
  int n = vamLastYear - static_cast<int>(bank.baseYear) + 1;
  return n > 0 ? n : 0;
}

}  // namespace

void Tseries::load(const char* seriesName) {
  VeskBank& bank = MacroBank;
  size_t n = static_cast<size_t>(RunLength(bank));
  std::vector<float> fresh;
  try {
    fresh.assign(n, kMissingValue);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "Not enough memory for %s.\n", seriesName);
    ExitProgram(1);
  }
  values = std::move(fresh);
  // A series bound before gives up its old slot.
  if (index >= 0 && static_cast<size_t>(index) < SeriesTable.size() &&
      SeriesTable[static_cast<size_t>(index)] == this) {
    SeriesTable[static_cast<size_t>(index)] = nullptr;
  }
  index = -1;
  name.clear();
  int k = bank.find(seriesName);
  if (k < 0) {
    CountFailureMessage();
    printf("Cannot find %s in the time series bank.\n", seriesName);
    return;
  }
  name = seriesName;
  index = static_cast<int16_t>(k);
  if (static_cast<size_t>(k) >= SeriesTable.size()) SeriesTable.resize(static_cast<size_t>(k) + 1);
  SeriesTable[static_cast<size_t>(k)] = this;
  // The bank delivers at most its observations per series; later years stay
  // missing.
  std::vector<float> read;
  int16_t wanted = static_cast<int16_t>(n < 32767 ? n : 32767);
  if (ReadBankSeries(bank, name, read, wanted) != 0) {
    CountFailureMessage();
    printf("Cannot read %s\n", seriesName);
  }
  for (size_t i = 0; i < read.size() && i < values.size(); ++i) values[i] = read[i];
}

float& Tseries::at(int year) {
  int d = year - BaseYear(MacroBank);
  if (d < 0) d = 0;
  if (static_cast<size_t>(d) >= values.size()) {
    spare_ = kMissingValue;
    return spare_;
  }
  return values[static_cast<size_t>(d)];
}

float Tseries::accumulate(float a, float b) {
  float last = at(currentYear - 1);
  float& now = at(currentYear);
  now = last * (1 - b) + a;
  return now;
}

int Tseries::store(VeskBank& bank, char writeIndexFlag) {
  seriesCopies.clear();  // the bank changes
  bank.frequency = 1;
  int result = -1;
  if (index >= 0) {
    int16_t n = static_cast<int16_t>(std::min<int>(RunLength(bank), 32767));
    result = bank.writeSeries(name, values, writeIndexFlag, n);
  }
  if (result < 0) {
    CountFailureMessage();
    printf("Cannot write to Vesk bank series %d.\n", index);
  }
  return result < 0 ? -1 : 0;
}

int storeAll() {
  int result = 0;
  bool stored = false;
  for (size_t k = 0; k < MacroBank.count && k < SeriesTable.size(); ++k) {
    if (SeriesTable[k] == nullptr) continue;
    stored = true;
    if (SeriesTable[k]->store(MacroBank, 'n') != 0) result = -1;
  }
  // The index once for all the series (after its own message when it fails).
  if (stored && MacroBank.writeIndex() != 0) result = -1;
  return result;
}

void KeepSeriesCopies(bool on) {
  keepCopies = on;
  seriesCopies.clear();
}
