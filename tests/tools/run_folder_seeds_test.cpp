// The committed seed corpora of the run-folder and store-check fuzz targets
// are the writers' output (see support/seed_corpus.h), packed as the targets
// split their input: every file but the last after its length in 4 bytes,
// 0xffffffff for a file left absent.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "e2e/model_fixture.h"
#include "images/mac_fix_bank_writer.h"
#include "images/vam_writer.h"
#include "images/vesk_writer.h"
#include "replicate/run_folder.h"
#include "store/bytes.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "support/seed_corpus.h"

namespace {

using Part = std::optional<std::vector<uint8_t>>;

// Joins the files of one seed into a single input. An absent file and an empty one stay distinct,
// with lengths -1 and 0, except in the last place, which has no length and simply takes the
// remaining bytes.
std::vector<uint8_t> Parts(const std::vector<Part>& parts) {
  ByteWriter w;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // As a 32-bit integer -1 has all bits set, which is the 0xffffffff that marks an absent file.
    if (!last) w.I32(parts[i] ? static_cast<int32_t>(parts[i]->size()) : -1);
    if (parts[i]) w.bytes.insert(w.bytes.end(), parts[i]->begin(), parts[i]->end());
  }
  return w.bytes;
}

// Writes the sixteen settings in their fixed order, numbered from 1, as lines like "Setting
// 2;2001". Only the eighth and the tenth come from the caller, so inserting a value would shift
// the number of each later one.
std::string Config(const std::string& macroFixBank, const std::string& bank) {
  const std::vector<std::string> values = {"Seed run", "2001",       "2003",  "2002", "0",     "y",
                                           "fixes",    macroFixBank, "model", bank,   "32000", "25",
                                           "none",     "0",          "n",     "n"};
  std::string text;
  for (size_t i = 0; i < values.size(); ++i)
    text += "Setting " + std::to_string(i + 1) + ";" + values[i] + "\r\n";
  return text;
}

// Every vector and matrix the model declares for `sectors` sectors over
// 2000..2003, each value from its place.
std::vector<uint8_t> ModelVam(int16_t sectors, float scale) {
  VamLayout layout;
  layout.firstYear = 2000;
  layout.lastYear = 2003;
  layout.title = "seed";
  // Vectors set only name and rows and leave the other fields at their defaults; the matrices
  // below also need columns and type 'm'.
  for (const std::string& name : model_e2e::VectorNames()) {
    VamEntrySpec e;
    e.name = name;
    e.rows = sectors;
    layout.entries.push_back(e);
  }
  for (const char* name : {"FM", "AM"}) {
    VamEntrySpec e;
    e.name = name;
    e.rows = sectors;
    e.cols = sectors;
    e.type = 'm';
    layout.entries.push_back(e);
  }
  std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy());
  // The values repeat from 0 to 12 times scale, so they are the same on every run. Two stores of
  // different scale share a layout but differ in content: place 14 holds 1 at scale 1 and 1.5 at
  // scale 1.5.
  for (size_t i = 0; i < records.size(); ++i) records[i] = scale * static_cast<float>(i % 13);
  return VamFileBytes(layout, records);
}

// Six periods from 1998 reach 2003, the last year in Config, and each series runs from 100 to 105.
VeskBankImage MacroBank() {
  VeskBankImage bank;
  bank.baseYear = 1998;
  bank.periods = 6;
  bank.title = "seed bank";
  for (const std::string& name : model_e2e::SeriesNames()) {
    VeskSeriesImage s{name, 1, {}};
    for (int y = 0; y < bank.periods; ++y) s.values.push_back(100.0f + static_cast<float>(y));
    bank.series.push_back(s);
  }
  return bank;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Gives the digest in hex, the form in which the run record below quotes it.
std::string Hash(const std::vector<uint8_t>& bytes) {
  Sha256 h;
  h.Update(bytes.data(), bytes.size());
  return h.HexDigest();
}

TEST(RunFolderSeeds, CorporaAreTheWritersOutput) {
  // Two states of one store: after is packed as model.vam and before as model.vam.bak.
  const std::vector<uint8_t> after = ModelVam(3, 1.5f), before = ModelVam(3, 1.0f);
  const VeskBankImage bank = MacroBank();
  // Sizes and hashes are computed from the stores packed below, so the record agrees with the
  // files beside it even when the model's vectors or the store format change.
  const std::string record =
      "{\n  \"program\": \"kivo\",\n  \"start\": \"2026-01-02T03:04:05Z\",\n"
      "  \"exitStatus\": 0,\n  \"configuration\": {\n    \"file\": \"kivo.cfg\",\n"
      "    \"firstYear\": 2001\n  },\n  \"files\": [\n"
      "    {\"name\": \"kivo.cfg\", \"role\": \"input\", \"before\": null, \"after\": null},\n"
      "    {\"name\": \"model.vam\", \"role\": \"store\", \"before\": {\"size\": " +
      std::to_string(before.size()) + ", \"sha256\": \"" + Hash(before) +
      "\"}, \"after\": {\"size\": " + std::to_string(after.size()) + ", \"sha256\": \"" +
      Hash(after) + "\"}}\n  ],\n" + "  \"vamFile\": \"model.vam\",\n  \"vamFileSha256After\": \"" +
      Hash(after) + "\"\n}\n";
  // Fixed values, as in the record, because anything taken from the clock or the machine would
  // make the corpus differ between runs.
  ReplicationMarker marker;
  marker.seed = 17;
  marker.config = "kivo.cfg";
  marker.inputs = std::string(64, 'a');
  const std::string titles =
      "Agriculture      e Farms\r\nMining           d Mines\r\nServices         i\r\n";
  // Files: kivo.cfg, sectors.ttl, lastdata, kivo-run.json, replication.done,
  // model.vam, macro.bnk, macro.ind, model.vam.bak, an earlier output.
  ExpectSeed("run_folder", "completed_run",
             Parts({Bytes(Config("none", "macro")), Bytes(titles), Bytes("out 2001\nfd 2000\n"),
                    Bytes(record), Bytes(ReplicationMarkerText(marker)), after, VeskBankBytes(bank),
                    VeskIndexBytes(bank), before,
                    Bytes("series,year,n,mean,sd,p5,p50,p95\r\nout:1,2001,1,1,,1,1,1\r\n")}));
  // The other extreme: of the ten files only the configuration, model.vam and an earlier output
  // are there. The seven others must still be listed as absent, since a file is known only by its
  // place. Both bank settings are none, in keeping with the absent macro bank.
  ExpectSeed("run_folder", "no_record",
             Parts({Bytes(Config("none", "none")), std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, after, std::nullopt, std::nullopt, std::nullopt,
                    Bytes("<!DOCTYPE html><html></html>")}));

  // Stores: model.vam, macro.bnk, macro.ind, fixes.fin, groups.bin, mfix.bnk, mfix.ind.
  MacroFixBankImage fixes;
  // Base year and periods match MacroBank, and the fix has six values, as many as there are
  // periods.
  fixes.baseYear = 1998;
  fixes.periods = 6;
  fixes.title = "seed fixes";
  MacroFixImage fix;
  fix.series = "gdp";
  fix.type = 'g';
  fix.fromYear = 2002;
  fix.values.assign(6, 3.0f);
  fixes.fixes.push_back(fix);
  // The two added are the matrices FM and AM, so the count equals the number of entries that
  // ModelVam declares.
  const int entries = static_cast<int>(model_e2e::VectorNames().size()) + 2;
  // The group's members, 1 and 2, lie within the three sectors of the store.
  ExpectSeed("store_check", "stores",
             Parts({ModelVam(3, 1.0f), VeskBankBytes(bank), VeskIndexBytes(bank),
                    EncodeEmptyFixBank(entries), EncodeGroups({{"two", {1, 2}}}),
                    MacroFixBankBytes(fixes), MacroFixIndexBytes(fixes)}));
}

}  // namespace
