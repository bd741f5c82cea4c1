// VamFile: the model's main store, named vectors and matrices with one set of
// values per year. The file is laid out by the writer tools; this class opens
// it for update, never changes its directory, and writes values only into the
// places the directory provides.
//
// The header and directory are read and written through store/vam_layout.h.
//
// VAM file, little-endian, no padding (n = nvecs, m = packedNameCount):
//
//   OFFSET        SIZE          DESCRIPTION
//   0             4             firstYear, float (as stored; baseYear adds 1900 below 1900)
//   4             4             lastYear, float
//   8             4             nnpy, int32: values in one year's record
//   12            4             startpsn, int32: byte position of the first year's record
//   16            2             nvecs, int16: directory entries n
//   18            2             reserved, int16, written back unchanged
//   20            2             packedNameCount, int16 m (negative reads as 0)
//   22            80            headerTitle, zero-terminated
//   102           32 * m        packedNames, each zero-terminated
//   then the directory, parallel arrays:
//                 2 * (n + 1)   nameOffsets, uint16; the last is the names block length L
//                 4 * n         sizes, int32: values per year (rows * cols)
//                 2 * n         rows, int16
//                 2 * n         cols, int16
//                 2 * n         lags, int16 (for a packed matrix: its packedNames number)
//                 1 * n         types, one letter: 'v' vector, 'p' packed matrix, ...
//                 L             names, each zero-terminated
//                 30 * n        rowStubs
//                 30 * n        colStubs
//   startpsn      4 * nnpy * Y  one record per year, firstYear to lastYear (Y years)
//
// In a year's record entry i takes sizes[i] values from positions[i]
// (positions[0] = 0, positions[i+1] = positions[i] + sizes[i], a packed matrix
// adding nothing). A matrix is stored by rows: row r, column c is value
// (r - 1) * cols + c. Value k of entry i in year y is at byte
//   startpsn + 4 * ((y - F) * nnpy + positions[i] + k - 1),   F = (int) firstYear.
//
// Packed matrix file (directory type 'p'), only the non-zero cells, by rows:
//
//   OFFSET          SIZE        DESCRIPTION
//   0               80          title
//   80              2           first year, int16
//   82              2           last year, int16
//   84              2           not used
//   86              2           number of rows R, int16
//   88              2           number of columns, int16
//   90              2           first row number, int16
//   92              2           first column number, int16
//   94              2           last row number, int16
//   96              2           last column number, int16
//   98              4           stored cells Z, int32
//   102             17          not used (a float, a byte, three floats)
//   119             2 * R       cells stored in each row, int16
//   119 + 2R        2 * Z       column number of each cell, row after row
//   119 + 2R + 2Z   4 * Z * Yp  the cells' values, one block of Z per year
//
// Row and column numbers are absolute; a cell goes to loaded column
// (column number - first column number + 1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/data_bank.h"
#include "store/vam_layout.h"

class VeskBank;

constexpr int kVamFileCount = 10;

class VamFile : public DataBank {
 public:
  VamFile();
  ~VamFile() override;

  int readSeries(const std::string& text, std::vector<float>& values, int16_t count) override;
  int listNames(FILE* output, const std::string& pattern, int wide) override;
  int summary(int16_t letterNumber) override;
  const char* setName(const std::string& text) override;

  // Opens `name` (".vam" added when it has no '.') for update and reads its
  // header and directory. With `checkCompanion` set, a Vesk bank with the same
  // base name, when there is one, is opened read-only as the companion.
  int open(const std::string& name, int checkCompanion);
  // Writes the header (unless read-only) and closes the file. 0, or -1 when
  // the header could not be written; closed either way.
  int close();
  // Set before `open`: the file is opened for reading only and its header is
  // never written (--eval, --check).
  bool readOnly = false;
  // Copies the first 79 characters into the header title and rewrites the
  // header. 0, or -1 (with a message naming the file) when the write fails.
  int setTitle(const std::string& text);
  // Rewrites the fixed header and the packed-matrix names; -1 without writing
  // when the file never opened.
  int writeHeader();
  // Directory entry of `name`, or -1.
  int find(const std::string& name) const;
  // One value of a column vector; `year` below 25 means 20xx, below 1900 19xx.
  int GetVecElement(const std::string& name, int16_t element, int16_t year, float* value);
  // Every value of a column vector in one year, by one read (values k - 1 for
  // element k). 0, or -1 after the message GetVecElement gives.
  int GetVecYear(const std::string& name, int16_t year, std::vector<float>* values);
  // Loads row `number` of an entry for every year into the row cache.
  int loadcmd(const std::string& name, char mode, int16_t number);
  // Loads row `number` of the packed matrix in `file` into the row cache.
  int pmload(const std::string& file, char mode, int16_t number);
  // Forgets the cached rows of entry `name`, whose values have just been
  // written, so that the next read of a cell comes from the file again.
  void dropCachedRows(const std::string& name) {
    if (cacheName == name) cacheValid = 'n';
  }

  // The values of `year` may have changed in the file: the element series kept
  // for readSeries read that year again.
  void forgetYear(int year);

  // Name of entry i.
  const char* entryName(int i) const { return entryNames[static_cast<size_t>(i)].c_str(); }
  // Type letter of entry i, 0 past the last entry.
  char typeOf(int i) const { return i >= 0 && i < nvecs ? types[i] : 0; }
  // Byte position of value 1 of the values at `position` for `year`, or -1
  // when the year is outside the file.
  int64_t valueOffset(int year, int32_t position) const;
  // Row cache value: year 1..years, column 1..cacheWidth.
  float& cacheAt(int year, int col) {
    return cache[static_cast<size_t>(year - 1) * cacheWidth + (col - 1)];
  }

  float firstYear = 0;
  float lastYear = 0;
  int32_t nnpy = 0;
  int32_t startpsn = 0;
  int16_t nvecs = 0;
  int16_t reserved = 0;
  int16_t packedNameCount = 0;
  std::string headerTitle;
  std::vector<int32_t> sizes;
  std::vector<int32_t> positions;
  uint16_t entries = 0;
  std::vector<int16_t> cols;
  std::vector<int16_t> rows;
  std::vector<int16_t> lags;
  std::vector<std::string> entryNames;
  std::vector<std::string> rowStubs;
  std::vector<std::string> colStubs;
  std::vector<char> types;
  int16_t cacheEntry = 0;
  int16_t cacheNumber = 0;
  int16_t cacheWidth = 0;
  char cacheValid = 'n';
  char cacheMode = 'x';
  char cacheModified = 'n';
  std::string cacheName;
  std::vector<float> cache;  // years rows by cacheWidth columns
  std::vector<std::string> packedNames;
  int16_t years = 0;
  std::unique_ptr<VeskBank> companion;
  int16_t companionOpen = 0;

 private:
  // A vector element's values as readSeries last read them, one per year of
  // the file; a year not held (never read, or written since) is read again.
  struct ElementSeries {
    int entry = 0;
    int16_t element = 0;
    std::vector<float> values;
    std::vector<char> held;
  };
  std::vector<ElementSeries> elementSeries;

  void reset();
  ElementSeries& elementSeriesOf(int e, int16_t number);
  // Element `number` of vector entry e for every year; false after a message
  // when a year cannot be read.
  bool readElementSeries(int e, int16_t number, std::vector<float>& values);
  int vectorAt(const std::string& name, int16_t element, int16_t year, int64_t* offset);
  bool readDirectory(std::string* err);
  bool copyCacheColumn(const std::string& text, int16_t column, std::vector<float>& values);
};

// The file `VamFile::open(name)` opens: `name`, or name + ".vam" when its own
// name has no '.'; and its base name (up to that '.'), the companion bank's.
std::string VamFileNameFor(const std::string& name);
std::string VamBaseName(const std::string& name);

// Program-wide: the first is the run's VAM file, the others stay unopened.
extern VamFile vamFiles[kVamFileCount];
