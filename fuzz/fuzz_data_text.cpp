// Fuzzes the data tool's readers: the CSV parser, the VAM layout, the group
// list, the vector and macro fix texts (whose listing must read back), the decoders of VAM,
// packed-matrix and Vesk bank files, and the application of data CSV to a VAM image and a Vesk bank
// (a refused input must change nothing).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/csv.h"
#include "formats/fix_text.h"
#include "formats/group_list.h"
#include "formats/layout.h"
#include "images/bank_image.h"
#include "images/vam_image.h"

namespace {

// Feeds one input to the text parsers, the binary decoders and the CSV application in turn. A
// refused input is an ordinary outcome; the harness aborts when an accepted text or bank does not
// read back, or when a refused CSV leaves a change behind. SmallImage gives the CSV step a newly
// built target for each input.
VamImage SmallImage() {
  VamImage image;
  image.layout.firstYear = 2000;
  image.layout.lastYear = 2002;
  VamEntrySpec out;
  out.name = "out";
  out.rows = 3;
  VamEntrySpec am;
  am.name = "AM";
  am.rows = 2;
  am.cols = 3;
  am.type = 'm';
  image.layout.entries = {out, am};
  image.records.assign(static_cast<size_t>(image.layout.years() * image.layout.nnpy()), 1.0f);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string err;

  Layout layout;
  ParseLayout(text, "f.txt", &layout, &err);
  std::vector<GroupDefinition> groups;
  if (ParseGroupList(text, "g.txt", 8, &groups, &err)) EncodeGroups(groups);

  std::vector<VectorFixText> vectorFixes;
  // An accepted text is listed and parsed again; success and the number of fixes are compared, not
  // the contents of each fix.
  if (ParseVectorFixes(text, "v.txt", &vectorFixes, &err)) {
    std::string listed;
    for (const VectorFixText& f : vectorFixes) listed += VectorFixLine(f);
    std::vector<VectorFixText> back;
    if (!ParseVectorFixes(listed, "v.txt", &back, &err) || back.size() != vectorFixes.size()) {
      std::abort();
    }
  }
  std::vector<MacroFixText> macroFixes;
  if (ParseMacroFixes(text, "m.txt", &macroFixes, &err)) {
    std::string listed;
    for (const MacroFixText& f : macroFixes) listed += MacroFixLine(f);
    std::vector<MacroFixText> back;
    if (!ParseMacroFixes(listed, "m.txt", &back, &err) || back.size() != macroFixes.size()) {
      std::abort();
    }
  }

  std::vector<uint8_t> bytes(data, data + size);
  VamImage decoded;
  if (DecodeVamFile(bytes, "f.vam", &decoded, &err))
    VamCsv(decoded, {}, decoded.firstYear(), decoded.firstYear());
  PackedMatrixSpec packed;
  DecodePackedMatrix(bytes, "f.pm", &packed, &err);
  // One input serves as both files of a bank: of 7 bytes, the first 3 are the bank and the last 4
  // its index.
  size_t half = size / 2;
  VeskBankImage decodedBank;
  DecodeVeskBank(std::vector<uint8_t>(data, data + half),
                 std::vector<uint8_t>(data + half, data + size), "b", &decodedBank, &err);

  std::vector<CsvRecord> records;
  if (!ParseCsv(text, "f.csv", &records, &err)) return 0;
  VamImage image = SmallImage();
  const std::vector<float> before = image.records;
  // The comparison runs only on refusal. Every value starts at 1.0, so a changed one shows up,
  // even if it became NaN.
  if (!ApplyVamCsv(records, "f.csv", &image, &err) && image.records != before) std::abort();
  VamCsv(image, {}, 2000, 2002);

  VeskBankImage bank;
  bank.baseYear = 2000;
  bank.periods = 3;
  // The bank starts without series, so after a refusal an empty list shows that none was added.
  // After a success its encoded bytes must decode before the CSV is written from the decoded copy.
  if (ApplyBankCsv(records, "f.csv", &bank, &err)) {
    VeskBankImage back;
    if (!DecodeVeskBank(VeskBankBytes(bank), VeskIndexBytes(bank), "b", &back, &err)) std::abort();
    BankCsv(back, {}, 2000, 2002);
  } else if (!bank.series.empty()) {
    std::abort();
  }
  return 0;
}
