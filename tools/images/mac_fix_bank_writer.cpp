/*
 * Writes macro fixes in the form of a Vesk bank: each fix becomes a series, and the Vesk writers
 * make the bank and index bytes from these. The index then gets one more record per fix, with the
 * type, first year and text.
 */
#include "images/mac_fix_bank_writer.h"

#include "images/vesk_writer.h"
#include "store/mac_fix_bank.h"

namespace {

// The bank's fixes as the series of a Vesk bank image.
VeskBankImage AsVeskBank(const MacroFixBankImage& bank) {
  VeskBankImage v;
  v.baseYear = bank.baseYear;
  v.firstPeriod = bank.firstPeriod;
  v.periods = bank.periods;
  v.title = bank.title;
  for (const MacroFixImage& f : bank.fixes) {
    VeskSeriesImage s;
    s.name = MacroFixName(f);
    s.values = f.values;
    v.series.push_back(std::move(s));
  }
  return v;
}

}  // namespace

std::string MacroFixName(const MacroFixImage& fix) {
  // Series "gdp" with type 'c' gives "gdp:c".
  return fix.series + ":" + std::string(1, fix.type);
}

std::vector<uint8_t> MacroFixBankBytes(const MacroFixBankImage& bank) {
  return VeskBankBytes(AsVeskBank(bank));
}

std::vector<uint8_t> MacroFixIndexBytes(const MacroFixBankImage& bank) {
  // The series and the appended records both follow the order of bank.fixes, so record k belongs
  // to series k.
  std::vector<uint8_t> bytes = VeskIndexBytes(AsVeskBank(bank));
  std::vector<MacFix> records;
  for (const MacroFixImage& f : bank.fixes) {
    MacFix r;
    r.spare = f.type;  // the type letter; carried, not read back
    r.fromYear = f.fromYear;
    r.text = f.text;
    records.push_back(std::move(r));
  }
  const std::vector<uint8_t> tail = EncodeMacFixRecords(records);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}
