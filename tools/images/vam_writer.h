// Writes VAM files and packed-matrix files from code, in the layouts described
// at the top of store/vam_file.h. The tests build their fixtures with it and
// the data tool builds on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One directory entry.
struct VamEntrySpec {
  std::string name;
  int16_t rows = 1;
  int16_t cols = 1;
  int16_t lags = 0;  // for a packed matrix ('p'): the number of its packed file name
  char type = 'v';
  int32_t size = -1;  // values per year; -1 means rows * cols
  std::string rowStub;
  std::string colStub;

  int32_t values() const { return size < 0 ? static_cast<int32_t>(rows) * cols : size; }
};

// Header and directory of a VAM file. The record length, the entries'
// positions and the start of the data area follow from the entries.
struct VamLayout {
  float firstYear = 0;
  float lastYear = 0;
  std::string title;
  int16_t reserved = 0;
  std::vector<std::string> packedNames;
  std::vector<VamEntrySpec> entries;

  int years() const;
  // Values in one year's record: the sizes of the entries that are not packed.
  int32_t nnpy() const;
  // Place of each entry in a year's record, one more at the end.
  std::vector<int32_t> positions() const;
  // Byte position of the first year's record: just after the directory.
  int32_t startpsn() const;
  // Entry number of `name`, or -1.
  int find(const std::string& name) const;
  // Index into the year records (see VamFileBytes) of value k (1-based) of
  // entry `entry` in year index `year` (0 for the first year).
  size_t valueIndex(int entry, int year, int k) const;
};

// The bytes of a whole VAM file. `records` holds years() * nnpy() values, year
// after year; missing values are written as 0.
std::vector<uint8_t> VamFileBytes(const VamLayout& layout, const std::vector<float>& records);
// The same bytes written to a stream (through StoreWrite) a piece at a time,
// so that a large file is not held twice; false when a write fails.
bool WriteVamFileTo(FILE* out, const VamLayout& layout, const std::vector<float>& records);

// One packed matrix, given densely: values[y] holds rows * cols values by rows
// for year index y (firstYear + y). A cell is stored when it is not 0 in some
// year.
struct PackedMatrixSpec {
  std::string title;
  int16_t firstYear = 0;
  int16_t lastYear = 0;
  int16_t rows = 0;
  int16_t cols = 0;
  int16_t firstRow = 1;
  int16_t firstCol = 1;
  std::vector<std::vector<float>> values;
};

std::vector<uint8_t> PackedMatrixBytes(const PackedMatrixSpec& spec);

// Write the files; false with the reason in `err`.
bool WriteVamFile(const std::string& path, const VamLayout& layout,
                  const std::vector<float>& records, std::string* err);
bool WritePackedMatrix(const std::string& path, const PackedMatrixSpec& spec, std::string* err);
