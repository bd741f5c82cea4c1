// VeskBank: a bank of named time series kept in two files, the bank file
// (".bnk", the values) and the index file (".ind", the names).
//
// Bank file, little-endian, no padding:
//
//   OFFSET          SIZE  DESCRIPTION
//   0               2     base year, int16 (below 1900: that value + 1900)
//   2               2     first period covered, int16
//   4               2     observations per series P, int16 (not negative)
//   6               80    title, zero-terminated
//   86 + k*(1+4P)   1     series k: frequency byte (observations per year)
//   87 + k*(1+4P)   4*P   series k: P observations, float32, the first for
//                         the base year
//
// Index file:
//
//   OFFSET          SIZE            DESCRIPTION
//   0               2               number of series N, int16 (not negative)
//   2               2*(N+1)         name offsets, uint16: offset k starts the
//                                   name of series k in the name block; offset
//                                   N is the block's used length
//   4 + 2N          offset N + 1    name block: zero-terminated names one after
//                                   another, then one byte
//
// Series are numbered from 0 in index order; every record has room for
// exactly P observations. A bank is full at 3000 series or once its names
// take 29981 characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/data_bank.h"

constexpr long kVeskHeaderSize = 86;
constexpr size_t kVeskTitleWidth = 80;
constexpr size_t kVeskTitleMax = 79;
constexpr int kVeskMaxSeries = 3000;
constexpr int kVeskMaxNameChars = 29981;

// Byte position of series k's record in a bank of P observations per series.
constexpr long VeskRecordOffset(long k, long periods) {
  return kVeskHeaderSize + k * (1 + 4 * periods);
}

// The header of a bank file, its fields as stored (the base year not yet
// taken past 1900).
struct VeskHeader {
  int16_t baseYear = 0;
  int16_t firstPeriod = 1;
  int16_t periods = 0;
  std::string title;  // cut to 79 characters when written
};
std::vector<uint8_t> EncodeVeskHeader(const VeskHeader& header);
// False with *why when the bytes are shorter than a header, the observations
// are negative or the base year is (after taking it past 1900).
bool DecodeVeskHeader(const std::vector<uint8_t>& bytes, VeskHeader* header, std::string* why);

// The bytes of an index file of these names.
std::vector<uint8_t> EncodeVeskIndex(const std::vector<std::string>& names);
// The name offsets and the name block (with the byte after the names) of the
// bytes of an index file. Every name starts inside the used block and ends
// there with a zero. False with *why, and in *message the number of the
// catalogue message the program shows for the fault.
bool DecodeVeskIndex(const std::vector<uint8_t>& bytes, std::vector<uint16_t>* offsets,
                     std::vector<char>* block, std::string* why, int* message);

class VeskBank : public DataBank {
 public:
  // An empty bank: nothing open, a catalogue of its own.
  VeskBank();
  // Opens `name` (".bnk" and ".ind") read-only, as a VAM file's companion.
  explicit VeskBank(const std::string& name);
  ~VeskBank() override;

  // Opens name + ".bnk" and name + ".ind" for reading and update. A file that
  // cannot be opened, is truncated or whose counts and offsets do not fit it
  // is refused with a message naming it. 0 or -1.
  int open(const std::string& name);
  // As `open`, for reading only (--eval).
  int openForReading(const std::string& name);
  // Writes what is left to write (the index, when series were written) and
  // closes the files. 0, or -1 when a write failed.
  int close();
  // Number of the series `name` (exact comparison), or -1.
  int find(const std::string& name) const;
  // Slot 2: reads `count` observations (-1: all P, never more than P) of
  // series `name` and its frequency byte. `values` is resized to that many,
  // zeroed, then filled. 0, or -1 for a name not in the bank or a failed read.
  int readSeries(const std::string& name, std::vector<float>& values, int16_t count) override;
  // Writes the low byte of `frequency` and `count` observations (-1: all P,
  // never more than P nor more than `values` holds) as series `name`,
  // appending the name when it is new (the rest of a new record is filled
  // with the missing value). With `writeIndexFlag` 'y' the index is
  // rewritten. Returns the series number, or -1 on failure and when the bank
  // is full after the write; a new name is refused, unwritten, when the bank
  // is full already.
  int writeSeries(const std::string& name, const std::vector<float>& values, char writeIndexFlag,
                  int16_t count);
  // Rewrites the index file from the names in memory. 0 or -1.
  int writeIndex();
  // Slot 5: stores `text` (cut to 79 characters) as the title and rewrites
  // the bank header; null when the header cannot be written.
  const char* setName(const std::string& text) override;
  // Slot 3: the names matching `pattern`, "%-15s" each, five to a line when
  // `wide` is set. On the console (output null) a listing of more than 100
  // series starts on a clear screen and pauses every 24 lines ("=== more
  // ====", ESC stops).
  int listNames(FILE* output, const std::string& pattern, int wide) override;
  // Slot 6: all P observations of series `name`.
  virtual int readWhole(const std::string& name, std::vector<float>& values);

  // The name of series k ("" outside 0..count-1).
  const char* seriesName(int k) const;

  uint16_t nameBlockSize = 0;         // name offset N + 1
  std::vector<char> nameBlock;        // the names
  std::vector<uint16_t> nameOffsets;  // N + 1 offsets
  char mode = 0;                      // 'r' once opened; 'w' writes the index at destruction

 private:
  int openFiles(const std::string& name, const char* fileMode);
  int failOpen();
};

// The macro bank: one of the program-wide objects.
extern VeskBank MacroBank;
