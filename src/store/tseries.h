// Tseries: one macro series held in memory for the run, bound by name to a
// series of the program-wide macro bank, with one value per year from the
// bank's base year to the VAM file's last year.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VeskBank;

class Tseries {
 public:
  Tseries() = default;
  Tseries(const Tseries&) = delete;
  Tseries& operator=(const Tseries&) = delete;

  // Binds the series to `name` in the program-wide bank and reads its values.
  // A name not in the bank leaves it unbound with every value missing. Years
  // past the bank's observations per series are missing too.
  void load(const char* name);
  // The place of `year`'s value: the first value for a year before the base
  // year. A year past the last value gives a spare place that reads as the
  // missing value and whose writes are dropped.
  float& at(int year);
  // This year's value becomes last year's × (1 − b) + a; returns it.
  float accumulate(float a, float b);
  // Writes the values back as the bank's series (never more than its
  // observations per series) and, with the flag 'y', rewrites the index.
  // 0 or -1.
  int store(VeskBank& bank, char writeIndexFlag = 'y');

  int16_t index = -1;         // the series' number in the bank, -1 unbound
  std::string name;           // empty when unbound
  std::vector<float> values;  // index 0: the bank's base year

 private:
  float spare_ = 0.0f;
};

// Slot k: the series bound to bank series k, or null. Sized by the start-up
// to the bank's number of series.
extern std::vector<Tseries*> SeriesTable;

// Writes every bound series back into the program-wide bank, then its index
// once; 0, or -1 when a series or the index could not be written (after its
// message).
int storeAll();

// Switched on, each series is read from the bank once: later loads of the
// same name take a copy of what was read, until a store writes the bank or
// the copies are switched off. For the optimiser's trial runs, which bind the
// series afresh every time and never write them (UseYearCache).
void KeepSeriesCopies(bool on);
