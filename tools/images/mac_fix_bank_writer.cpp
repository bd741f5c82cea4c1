#include "images/mac_fix_bank_writer.h"

#include "images/vesk_writer.h"
#include "store/bytes.h"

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
  return fix.series + ":" + std::string(1, fix.type);
}

std::vector<uint8_t> MacroFixBankBytes(const MacroFixBankImage& bank) {
  return VeskBankBytes(AsVeskBank(bank));
}

std::vector<uint8_t> MacroFixIndexBytes(const MacroFixBankImage& bank) {
  ByteWriter w;
  w.bytes = VeskIndexBytes(AsVeskBank(bank));
  int32_t textOffset = 0;
  for (const MacroFixImage& f : bank.fixes) {
    int16_t textLength = f.text.empty() ? 0 : static_cast<int16_t>(f.text.size() + 1);
    w.U8(static_cast<uint8_t>(f.type));
    w.Text("", 15);
    w.I16(f.fromYear);
    w.I16(-1);
    w.I16(textLength);
    w.I32(textOffset);
    w.I32(0);
    textOffset += textLength;
  }
  for (const MacroFixImage& f : bank.fixes)
    if (!f.text.empty()) w.Text(f.text, f.text.size() + 1);
  return std::move(w.bytes);
}
