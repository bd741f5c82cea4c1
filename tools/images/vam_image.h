// A whole VAM file in memory, as the data tool reads, changes and writes it:
// the header and directory as a VamLayout (store/vam_layout.h) and the data
// area as one array of values, year after year. The file layout is described
// at the top of store/vam_file.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv.h"
#include "images/vam_writer.h"

// Where one line of an entry's values lies: the entry's years, its lines (the
// rows of a matrix, one line for a vector) and the values on a line.
struct EntryShape {
  int firstYear = 0;
  int lastYear = 0;
  int lines = 1;
  int width = 0;
  bool matrix = false;
};

struct VamImage {
  VamLayout layout;
  std::vector<float> records;  // years() * nnpy() values
  // The values of the packed matrices, by entry number, when they were read.
  std::map<int, PackedMatrixSpec> packed;

  int firstYear() const { return static_cast<int>(layout.firstYear); }
  int lastYear() const { return firstYear() + layout.years() - 1; }

  // False for a packed matrix whose values were not read.
  bool shape(int entry, EntryShape* shape) const;
  // The values of line `line` (1-based; 1 for a vector) of `entry` in `year`,
  // inside the shape.
  const float* values(int entry, int year, int line) const;
  float* values(int entry, int year, int line);

 private:
  mutable std::vector<int32_t> positions_;
};

// The VAM file's name with ".vam" added when its file name has no '.'.
std::string VamPath(const std::string& name);

// Reads an image from the bytes of a VAM file; false with *err when the bytes
// are not a complete VAM file.
bool DecodeVamFile(const std::vector<uint8_t>& bytes, std::string_view fileName, VamImage* image,
                   std::string* err);
// Reads a VAM file and, with `withPacked`, the files of its packed matrices
// (their names are taken relative to the VAM file's folder).
bool ReadVamImage(const std::string& path, VamImage* image, std::string* err,
                  bool withPacked = true);
// What of a VAM file ReadVamImage reads: everything with or without the
// packed-matrix files, only the entries that are not matrices (the image's
// layout then lists only those), for readers of results that use no matrix,
// or only the header and directory (no values).
enum class VamRead { kWithPacked, kAll, kVectors, kLayout };
bool ReadVamImage(const std::string& path, VamImage* image, std::string* err, VamRead what);

// The dense values of a packed-matrix file (layout at the top of
// store/vam_file.h); false with *err when the bytes are not a complete file.
bool DecodePackedMatrix(const std::vector<uint8_t>& bytes, std::string_view fileName,
                        PackedMatrixSpec* spec, std::string* err);

// The path of entry's packed file beside the VAM file at `vamPath`.
std::string PackedPath(const std::string& vamPath, const VamImage& image, int entry);

// A matrix has more than one row and more than one column; a packed matrix
// is always one.
bool IsMatrixEntry(const VamEntrySpec& e);

// Puts the values of data CSV records into the image. The header is
// "name,year,row,1,2,...,N"; each line gives one vector (row empty) or one
// matrix row for one year, with exactly as many values as the line holds.
// Checks everything before changing anything; on a fault sets *err to
// "FILE:LINE:COLUMN: message" and leaves the image as it was.
bool ApplyVamCsv(const std::vector<CsvRecord>& records, std::string_view fileName, VamImage* image,
                 std::string* err);

// As ApplyVamCsv, from a CSV file read a record at a time, so that a large
// file is not held in memory whole (it is read twice: to check, to apply).
bool ApplyVamCsvFile(const std::string& path, VamImage* image, std::string* err);

// The image's values as data CSV, for the named entries (all when empty) and
// the years from..to (of each entry's own years).
std::string VamCsv(const VamImage& image, const std::vector<int>& entries, int from, int to);
// The same text handed to `put` a piece at a time; false as soon as `put` is.
bool VamCsvTo(const VamImage& image, const std::vector<int>& entries, int from, int to,
              const std::function<bool(const std::string& text)>& put);
