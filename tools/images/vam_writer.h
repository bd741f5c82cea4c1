// Writes VAM files and packed-matrix files from code, in the layouts described
// at the top of store/vam_file.h; the header and directory are encoded by
// store/vam_layout.h. The tests build their fixtures with it and the data tool
// builds on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "store/vam_layout.h"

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
