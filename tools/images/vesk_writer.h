// Writes Vesk banks (".bnk" values and ".ind" names) from code, in the layout
// described in store/vesk_bank.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VeskSeriesImage {
  std::string name;
  uint8_t frequency = 1;
  // Up to the bank's observations per series; the rest of the record holds
  // the missing value, and values past it are dropped.
  std::vector<float> values;
};

struct VeskBankImage {
  int16_t baseYear = 0;
  int16_t firstPeriod = 1;
  int16_t periods = 0;  // observations per series
  std::string title;    // cut to 79 characters
  std::vector<VeskSeriesImage> series;
};

// The bytes of the bank file and of the index file.
std::vector<uint8_t> VeskBankBytes(const VeskBankImage& bank);
std::vector<uint8_t> VeskIndexBytes(const VeskBankImage& bank);

// Writes base + ".bnk" and base + ".ind". False with `err` set on failure.
bool WriteVeskBank(const std::string& base, const VeskBankImage& bank, std::string* err);
