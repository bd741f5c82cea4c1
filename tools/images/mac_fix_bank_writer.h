// Writes macro fix banks (".bnk" values and ".ind" names, definition records
// and texts), in the layout described at the top of store/mac_fix_bank.h. The
// ".bnk" file is a Vesk bank file whose series are the fixes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MacroFixImage {
  std::string series;
  char type = 0;
  int16_t fromYear = -1;
  // From the base year on; the rest of the record holds the missing value.
  // A rho fix holds rho and rs here.
  std::vector<float> values;
  std::string text;  // the expression, without its zero; empty for none
};

struct MacroFixBankImage {
  int16_t baseYear = 0;
  int16_t firstPeriod = 1;
  int16_t periods = 0;
  std::string title;
  std::vector<MacroFixImage> fixes;
};

// The name a fix has in the bank: "SERIES:TYPE".
std::string MacroFixName(const MacroFixImage& fix);

std::vector<uint8_t> MacroFixBankBytes(const MacroFixBankImage& bank);
std::vector<uint8_t> MacroFixIndexBytes(const MacroFixBankImage& bank);
