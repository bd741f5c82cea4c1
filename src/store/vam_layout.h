// The header and directory of a VAM file (the layout described at the top of
// store/vam_file.h) as one value, with its encoding and its decoding. The
// program's VamFile and the data tool's readers and writers all go through
// these, so both accept and write the same files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kVamHeaderSize = 102;
constexpr int kVamTitleSize = 80;
constexpr int kVamPackedNameSize = 32;
constexpr int kVamStubSize = 30;
constexpr int kPackedHeaderSize = 119;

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

// Header and directory of a VAM file. The entries' positions and the start of
// the data area follow from the entries; so does the record length, unless a
// file gives a longer one (the values past the entries are then kept but
// belong to none).
struct VamLayout {
  float firstYear = 0;
  float lastYear = 0;
  std::string title;
  int16_t reserved = 0;
  std::vector<std::string> packedNames;
  std::vector<VamEntrySpec> entries;
  int32_t recordLength = -1;  // -1: the entries' values

  int years() const;
  // Values in one year's record: the sizes of the entries that are not
  // packed, or recordLength when it is given.
  int32_t nnpy() const;
  // Place of each entry in a year's record, one more at the end.
  std::vector<int32_t> positions() const;
  // Byte position of the first year's record: just after the directory.
  int32_t startpsn() const;
  // Entry number of `name`, or -1.
  int find(const std::string& name) const;
  // Index into the year records of value k (1-based) of entry `entry` in year
  // index `year` (0 for the first year).
  size_t valueIndex(int entry, int year, int k) const;
};

// The fixed header and the packed-file names: the part of a VAM file that is
// rewritten when its title changes.
struct VamHeader {
  float firstYear = 0;
  float lastYear = 0;
  int32_t nnpy = 0;
  int32_t startpsn = 0;
  int16_t nvecs = 0;
  int16_t reserved = 0;
  std::string title;
  std::vector<std::string> packedNames;
};
std::vector<uint8_t> EncodeVamHeader(const VamHeader& header);

// The bytes of the header and the directory of `layout`, startpsn() of them.
std::vector<uint8_t> EncodeVamDirectory(const VamLayout& layout);

// Reads `count` bytes at byte `at` of the file into *bytes; false when it
// cannot.
using VamBytesAt = std::function<bool(int64_t at, size_t count, std::vector<uint8_t>* bytes)>;

// Decodes and checks the header and directory of a VAM file of `fileSize`
// bytes. Everything is checked against the file's size before it is
// allocated or trusted: entries of no rows or columns are accepted, sizes
// that do not match their rows and columns, entries that overrun the record,
// a data area inside the directory or shorter than the years are not. False
// with the reason in *reason.
bool DecodeVamDirectory(const VamBytesAt& read, int64_t fileSize, VamLayout* layout,
                        int32_t* startpsn, std::string* reason);

// The header of a packed-matrix file (layout at the top of store/vam_file.h).
// The cells' column numbers take 2 * cells bytes after the row counts, and
// each year's values a block of `cells` values after them, however many of
// the cells the row counts use.
struct PackedHeader {
  std::string title;
  int16_t firstYear = 0;
  int16_t lastYear = 0;
  int16_t rows = 0;
  int16_t cols = 0;
  int16_t firstRow = 1;
  int16_t firstCol = 1;
  int16_t lastRow = 0;
  int16_t lastCol = 0;
  int32_t cells = 0;

  int years() const { return lastYear - firstYear + 1; }
  int64_t columnsAt() const { return kPackedHeaderSize + 2 * static_cast<int64_t>(rows); }
  int64_t valuesAt() const { return columnsAt() + 2 * static_cast<int64_t>(cells); }
};
std::vector<uint8_t> EncodePackedHeader(const PackedHeader& header);
// The fields of the first kPackedHeaderSize bytes; false when there are fewer.
bool DecodePackedHeader(const std::vector<uint8_t>& bytes, PackedHeader* header);
// The rules every reader applies to a header, with the reason: no negative
// counts nor years in reverse, and the values of its years inside a file of
// `fileSize` bytes.
bool PackedHeaderValid(const PackedHeader& header, std::string* why);
bool PackedValuesFit(const PackedHeader& header, int64_t fileSize, std::string* why);
