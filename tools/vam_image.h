// A whole VAM file in memory, as the data tool reads, changes and writes it:
// the header and directory as a VamLayout (tools/vam_writer.h) and the data
// area as one array of values, year after year. The file layout is described
// at the top of store/vam_file.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv.h"
#include "vam_writer.h"

struct VamImage {
  VamLayout layout;
  std::vector<float> records;  // years() * nnpy() values

  int firstYear() const { return static_cast<int>(layout.firstYear); }
  int lastYear() const { return firstYear() + layout.years() - 1; }
};

// Reads an image from the bytes of a VAM file; false with *err when the bytes
// are not a complete VAM file.
bool DecodeVamFile(const std::vector<uint8_t>& bytes, std::string_view fileName, VamImage* image,
                   std::string* err);
bool ReadVamImage(const std::string& path, VamImage* image, std::string* err);

// Values of one line of an entry: a vector's elements, or one row of a matrix.
bool IsMatrixEntry(const VamEntrySpec& e);
int LineWidth(const VamEntrySpec& e);

// Puts the values of data CSV records into the image. The header is
// "name,year,row,1,2,...,N"; each line gives one vector (row empty) or one
// matrix row for one year, with exactly as many values as the line holds.
// Checks everything before changing anything; on a fault sets *err to
// "FILE:LINE:COLUMN: message" and leaves the image as it was.
bool ApplyVamCsv(const std::vector<CsvRecord>& records, std::string_view fileName, VamImage* image,
                 std::string* err);

// The image's values as data CSV, for the named entries (all when empty) and
// the years from..to. Packed matrices are left out.
std::string VamCsv(const VamImage& image, const std::vector<int>& entries, int from, int to);
