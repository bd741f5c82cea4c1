// DataBank: the base of every disk store (the VAM file, the Vesk bank and the
// two fix banks). It holds what they share and the six virtual operations
// through which a caller reads a named series without knowing the bank's kind.
//
// Virtual slot order (kept fixed; derived banks override in place):
//   0 destructor   1 getBaseYear   2 readSeries   3 listNames   4 summary
//   5 setName
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class VeskMessage;

// Closes a data file when its owner goes away.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Destroys a bank's message catalogue (defined beside the catalogue's users so
// this header needs only the declaration).
struct VeskMessageDelete {
  void operator()(VeskMessage* m) const;
};
using VeskMessagePtr = std::unique_ptr<VeskMessage, VeskMessageDelete>;

class DataBank {
 public:
  DataBank();
  virtual ~DataBank();
  DataBank(const DataBank&) = delete;
  DataBank& operator=(const DataBank&) = delete;

  // Slot 1: the first year covered, four digits.
  virtual int16_t getBaseYear();
  // Slot 2: reads the series `name` into `values`, which is resized to the
  // number of values delivered (so a caller never reads past what the bank
  // filled). `count` is the number of observations wanted, -1 for all; banks
  // that always deliver a fixed number ignore it. 0 on success, -1 on failure.
  virtual int readSeries(const std::string& name, std::vector<float>& values, int16_t count) = 0;
  // Slot 3: lists the series names matching `pattern`, five to a line when
  // `wide` is not 0. With `output` null the list goes to the console with its
  // paging; otherwise it is written to `output`. Returns 0.
  virtual int listNames(FILE* output, const std::string& pattern, int wide) = 0;
  // Slot 4: prints the bank summary on the console; `letterNumber` n > 0 adds
  // the line naming the bank as letter 'a' + n.
  virtual int summary(int16_t letterNumber);
  // Slot 5: stores a copy of `text` as `title`; returns the stored title, or
  // null when a bank cannot store it.
  virtual const char* setName(const std::string& text);

  int isOpen() const { return status == 1 ? 1 : 0; }
  FILE* openFile() const { return status == 1 ? file.get() : nullptr; }

  std::string bankName;       // class tag: "VamFile", "VeskBank"
  std::string fileName;       // data file
  std::string indexFileName;  // index file (Vesk banks)
  std::string title;
  char kind = 0;        // 'v' VAM file, 'w' open Vesk bank, 'x' failed to open
  int16_t status = -1;  // 1 when open
  FilePtr file;
  FilePtr indexFile;
  uint16_t baseYear = 0;
  uint16_t count = 0;  // number of series offered
  int16_t frequency = 0;
  uint16_t periods = 0;
  uint16_t firstPeriod = 0;
  VeskMessagePtr messages;  // none at construction
};
