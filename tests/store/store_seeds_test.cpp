// The committed seed corpora of the VAM and "lastdata" fuzz targets are the
// writer's output; KIVO_WRITE_SEEDS=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/bytes.h"
#include "store/vam_fixture.h"
#include "vam_writer.h"

namespace {

// A VAM fuzz input: the VAM file's length, the VAM file, the packed file.
std::vector<uint8_t> VamInput(const VamLayout& layout, const PackedMatrixSpec& packed) {
  std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy());
  for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<float>(i % 97) + 0.5f;
  std::vector<uint8_t> vam = VamFileBytes(layout, records);
  ByteWriter w;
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
    for (int k = 0; k < 12; ++k) cells[k] = (k % 3 == 0) ? 0.0f : static_cast<float>(y + k);
    spec.values.push_back(cells);
  }
  return spec;
}

std::vector<uint8_t> Text(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

void CheckSeed(const std::string& corpus, const std::string& name,
               const std::vector<uint8_t>& seed) {
  SCOPED_TRACE(corpus + "/" + name);
  std::string path = std::string(KIVO_SOURCE_DIR) + "/fuzz/corpus/" + corpus + "/" + name;
  if (getenv("KIVO_WRITE_SEEDS")) WriteBytes(path, seed);
  EXPECT_EQ(ReadBytes(path), seed);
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
  CheckSeed("vam", "standard", VamInput(layout, Packed(2000, 2004, 1)));
  CheckSeed("vam", "packed_offset_rows", VamInput(layout, Packed(2001, 2003, 2)));

  VamLayout lagged;
  lagged.firstYear = 95;
  lagged.lastYear = 97;
  lagged.entries = {{"out", 4, 1, 2, 'v', -1, "", ""},
                    {"row", 1, 3, 0, 'v', -1, "", ""},
                    {"fix", 4, 1, 0, 'v', -1, "", ""}};
  CheckSeed("vam", "no_packed", VamInput(lagged, Packed(95, 96, 1)));

  CheckSeed("lastdata", "basic", Text("out 2003\nFM 2001\n"));
  CheckSeed("lastdata", "unknown_and_blank", Text("nosuch 1999\n\nout\n  lag 2002 extra\n"));
  CheckSeed("lastdata", "long", Text(std::string(300, 'x') + " 2000\nout 1995\n"));
}

}  // namespace
