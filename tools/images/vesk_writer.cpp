/*
 * Encodes a bank image as a ".bnk" file, holding the header and then each series' frequency byte
 * and values, and an ".ind" file with the names in the same series order.
 */
#include "images/vesk_writer.h"

#include <cstdio>

#include "base/missing_value.h"
#include "store/bytes.h"
#include "store/vesk_bank.h"

namespace {

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *err = "cannot create " + path;
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even when the write failed, and an error on closing counts as a failed
  // write.
  ok = fclose(f) == 0 && ok;
  if (!ok) *err = "cannot write " + path;
  return ok;
}

}  // namespace

std::vector<uint8_t> VeskBankBytes(const VeskBankImage& bank) {
  ByteWriter w;
  w.bytes = EncodeVeskHeader({bank.baseYear, bank.firstPeriod, bank.periods, bank.title});
  // A negative count is taken as 0 rather than cast to a huge size.
  size_t periods = bank.periods > 0 ? static_cast<size_t>(bank.periods) : 0;
  for (const VeskSeriesImage& s : bank.series) {
    w.U8(s.frequency);
    // Each series fills exactly `periods` values: short ones end in the missing value, longer ones
    // are cut.
    for (size_t i = 0; i < periods; ++i) w.F32(i < s.values.size() ? s.values[i] : kMissingValue);
  }
  return std::move(w.bytes);
}

std::vector<uint8_t> VeskIndexBytes(const VeskBankImage& bank) {
  std::vector<std::string> names;
  for (const VeskSeriesImage& s : bank.series) names.push_back(s.name);
  return EncodeVeskIndex(names);
}

bool WriteVeskBank(const std::string& base, const VeskBankImage& bank, std::string* err) {
  // The index is not written when the bank fails.
  return WriteFileBytes(base + ".bnk", VeskBankBytes(bank), err) &&
         WriteFileBytes(base + ".ind", VeskIndexBytes(bank), err);
}
