// The committed seed corpora of the VAM and "lastdata" fuzz targets are the
// writer's output (see support/seed_corpus.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/mac_fix_bank_writer.h"
#include "images/vam_writer.h"
#include "store/bytes.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "store/vam_fixture.h"
#include "support/seed_corpus.h"

namespace {

// A VAM fuzz input: the VAM file's length, the VAM file, the packed file.
std::vector<uint8_t> VamInput(const VamLayout& layout, const PackedMatrixSpec& packed) {
  std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy());
  // The pattern repeats after 97 values, and the added 0.5 keeps zeros out of the records.
  for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<float>(i % 97) + 0.5f;
  std::vector<uint8_t> vam = VamFileBytes(layout, records);
  ByteWriter w;
  // The length in front tells a reader of this input where the VAM file ends and the packed file
  // begins.
  w.I32(static_cast<int32_t>(vam.size()));
  w.bytes.insert(w.bytes.end(), vam.begin(), vam.end());
  std::vector<uint8_t> pm = PackedMatrixBytes(packed);
  w.bytes.insert(w.bytes.end(), pm.begin(), pm.end());
  return w.bytes;
}

PackedMatrixSpec Packed(int16_t first, int16_t last, int16_t firstRow) {
  PackedMatrixSpec spec;
  spec.title = "seed";
  spec.firstYear = first;
  spec.lastYear = last;
  spec.rows = 3;
  spec.cols = 4;
  spec.firstRow = firstRow;
  for (int y = first; y <= last; ++y) {
    std::vector<float> cells(12);
    // Cells 0, 3, 6 and 9 are zero and the rest are year plus k, so the first row for 2000 is 0,
    // 2001, 2002, 0. Zero cells are not stored in the packed form, which gives the rows different
    // cell counts.
    for (int k = 0; k < 12; ++k) cells[k] = (k % 3 == 0) ? 0.0f : static_cast<float>(y + k);
    spec.values.push_back(cells);
  }
  return spec;
}

TEST(StoreSeeds, CorporaAreTheWritersOutput) {
  VamLayout layout;
  layout.firstYear = 2000;
  layout.lastYear = 2004;
  layout.title = "seed";
  layout.packedNames = {"pm.pmx"};
  layout.entries = {{"xyz", 5, 1, 0, 'v', -1, "rows", "cols"},
                    {"pm", 3, 4, 0, 'p', 12, "", ""},
                    {"am", 3, 4, 0, 'm', -1, "", ""}};
  ExpectSeed("vam", "standard", VamInput(layout, Packed(2000, 2004, 1)));
  // The packed years 2001 to 2003 lie inside the file's 2000 to 2004 and the rows start at 2, so
  // both offsets differ from zero.
  ExpectSeed("vam", "packed_offset_rows", VamInput(layout, Packed(2001, 2003, 2)));

  VamLayout lagged;
  // Years can be stored as two digits; this layout covers that form together with an entry that
  // has a lag of 2.
  lagged.firstYear = 95;
  lagged.lastYear = 97;
  lagged.entries = {{"out", 4, 1, 2, 'v', -1, "", ""},
                    {"row", 1, 3, 0, 'v', -1, "", ""},
                    {"fix", 4, 1, 0, 'v', -1, "", ""}};
  // No entry is of type 'p', yet a packed file is still appended so that the input keeps the
  // three-part form.
  ExpectSeed("vam", "no_packed", VamInput(lagged, Packed(95, 96, 1)));

  ExpectSeed("lastdata", "basic", SeedText("out 2003\nFM 2001\n"));
  // Covers a name the model may not know, a blank line, a name without a year and a line with a
  // word too many.
  ExpectSeed("lastdata", "unknown_and_blank", SeedText("nosuch 1999\n\nout\n  lag 2002 extra\n"));
  ExpectSeed("lastdata", "long", SeedText(std::string(300, 'x') + " 2000\nout 1995\n"));
}

TEST(StoreSeeds, FixBankCorporaAreTheWritersOutput) {
  Fix sector;
  sector.sector = 2;
  sector.group = -1;
  sector.type = 'm';
  sector.fromYear = 2001;
  sector.toYear = 2002;
  // Index of the following fix in the list passed to EncodeFixBank: sector is 0 and group is 1.
  sector.next = 1;
  Fix group = sector;
  group.isGroup = 1;
  group.groupName = "goods";
  group.type = 'e';
  group.options = "s";
  // The copy took over next = 1, which is this fix's own index; without -1 here the chain would
  // run in a circle.
  group.next = -1;
  group.text = "pce1 * 2";
  ExpectSeed("fix_bank", "empty", EncodeEmptyFixBank(3));
  ExpectSeed("fix_bank", "chain", EncodeFixBank({0, -1, -1}, {sector, group}));

  ExpectSeed("groups", "empty", EncodeGroups({}));
  ExpectSeed("groups", "two", EncodeGroups({{"goods", {1, 2, 3}}, {"energy", {2, 4}}}));

  MacroFixBankImage bank;
  bank.baseYear = 95;
  bank.periods = 6;
  // The three types use different fields: 'm' has a value for each of the 6 periods, 'e' an
  // expression and no values, 'r' two values.
  bank.fixes = {{"invtot", 'm', 1996, {1, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f}, ""},
                {"gdp", 'e', 1997, {}, "gdp * fixval"},
                {"pcetot", 'r', 1998, {0.5f, 1997}, ""}};
  std::vector<uint8_t> ind = MacroFixIndexBytes(bank), bnk = MacroFixBankBytes(bank);
  ByteWriter w;
  // This length takes 16 bits, where VamInput writes 32.
  w.I16(static_cast<int16_t>(ind.size()));
  w.bytes.insert(w.bytes.end(), ind.begin(), ind.end());
  w.bytes.insert(w.bytes.end(), bnk.begin(), bnk.end());
  ExpectSeed("mac_fix_bank", "three", w.bytes);
}

}  // namespace
