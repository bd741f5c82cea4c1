// Fixtures for the VAM file tests: a fresh working folder per test and a
// small VAM file built with the writer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "images/vam_writer.h"
#include "store/declared_vars.h"
#include "store/vam_file.h"
#include "store/vesk_date.h"
#include "support/temp_dir.h"

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The standard directory: a column vector xyz (5 rows), a packed matrix pm
// (3 x 4, file "pm.pmx") and a 3 x 4 matrix am, over 1995..2010.
inline VamLayout StandardLayout(float firstYear = 1995, float lastYear = 2010) {
  VamLayout layout;
  layout.firstYear = firstYear;
  layout.lastYear = lastYear;
  layout.title = "Test history";
  layout.reserved = 77;
  layout.packedNames = {"pm.pmx"};
  layout.entries = {
      {"xyz", 5, 1, 0, 'v', -1, "sectors", "values"},
      {"pm", 3, 4, 0, 'p', 12, "rows", "cols"},
      {"am", 3, 4, 0, 'm', -1, "rows", "cols"},
  };
  return layout;
}

// Value k of entry e in year index j: distinct and exact in a float.
inline float FixtureValue(int e, int j, int k) {
  return static_cast<float>((e + 1) * 1000 + j * 20 + k);
}

// Year records holding FixtureValue for every value of every entry.
inline std::vector<float> FixtureRecords(const VamLayout& layout) {
  std::vector<float> records(static_cast<size_t>(layout.years()) *
                             static_cast<size_t>(layout.nnpy()));
  for (int e = 0; e < static_cast<int>(layout.entries.size()); ++e) {
    if (layout.entries[static_cast<size_t>(e)].type == 'p') continue;
    for (int j = 0; j < layout.years(); ++j) {
      for (int k = 1; k <= layout.entries[static_cast<size_t>(e)].values(); ++k) {
        records[layout.valueIndex(e, j, k)] = FixtureValue(e, j, k);
      }
    }
  }
  return records;
}

// Packed cell (r, c), 1-based, of year index j; every third cell is 0.
inline float PackedValue(int j, int r, int c) {
  return (r + c) % 3 == 0 ? 0.0f : static_cast<float>(500 + j * 10 + r * 4 + c);
}

inline PackedMatrixSpec FixturePacked(int16_t firstYear = 1995, int16_t lastYear = 2010) {
  PackedMatrixSpec spec;
  spec.title = "packed";
  spec.firstYear = firstYear;
  spec.lastYear = lastYear;
  spec.rows = 3;
  spec.cols = 4;
  spec.firstRow = 1;
  spec.firstCol = 1;
  for (int j = 0; j <= lastYear - firstYear; ++j) {
    std::vector<float> cells;
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 4; ++c) cells.push_back(PackedValue(j, r, c));
    }
    spec.values.push_back(cells);
  }
  return spec;
}

// Writes the standard VAM file `name` and its packed matrix file.
inline void WriteStandardFiles(const std::string& name,
                               const VamLayout& layout = StandardLayout()) {
  std::string err;
  ASSERT_TRUE(WriteVamFile(name, layout, FixtureRecords(layout), &err)) << err;
  ASSERT_TRUE(WritePackedMatrix("pm.pmx", FixturePacked(), &err)) << err;
}

// A test on the run's VAM file: "hist.vam" written from a layout with the
// fixture values, opened as vamFiles[0] with the calendar set, in a run from
// 2000 that uses the file's data. The file is closed after the test.
class OpenVamTest : public TempDirTest {
 protected:
  void OpenVam(const VamLayout& layout) {
    std::string err;
    ASSERT_TRUE(WriteVamFile("hist.vam", layout, FixtureRecords(layout), &err)) << err;
    ASSERT_EQ(vamFiles[0].open("hist", 0), 0);
    ASSERT_EQ(InitMat(vamFiles[0]), 0);
    FirstYear = 2000;
    UseData = 'y';
    BankStartDate = VeskDate();
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    vamFiles[0].open("closed-by-teardown", 0);
    testing::internal::GetCapturedStdout();
    TempDirTest::TearDown();
  }
};
