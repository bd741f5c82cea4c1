// MacFixBank: the macro fix bank, a ".bnk" / ".ind" pair laid out like a
// Vesk bank. The ".bnk" file holds each fix's values by year; the ".ind"
// file its name ("SERIES:TYPE"), a definition record and the expression
// texts.
//
// ".bnk" file, little-endian, no padding (n observations per fix):
//
//   OFFSET              SIZE   DESCRIPTION
//   0                   2      base year, int16 (below 1900: that value + 1900)
//   2                   2      first period, int16
//   4                   2      observations per fix n, int16
//   6                   80     title, zero-terminated
//   86 + k * (4n + 1)   1      fix k: a frequency byte, not interpreted
//   87 + k * (4n + 1)   4 * n  fix k: its values, float32, from the base year on;
//                              for a rho fix (type r) value 1 is rho, value 2 rs
//
// ".ind" file (c fixes, L = name offset c + 1):
//
//   OFFSET               SIZE         DESCRIPTION
//   0                    2            number of fixes c, uint16
//   2                    2 * (c + 1)  name offsets, uint16
//   4 + 2c               L            names block, each name zero-terminated
//   4 + 2c + L           30 * c       definition records, fix 0 first
//   4 + 2c + L + 30c     ...          text area: the texts of the fixes with a
//                                     positive text length, in fix order, back
//                                     to back; a length counts the text's zero
//
// Definition record, 30 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     carried (the writer puts the type letter here)
//   1       15    carried
//   16      2     fromYear, int16
//   18      2     carried, int16
//   20      2     textLength, int16, 0 without a text
//   22      4     textOffset (recomputed when read)
//   26      4     not used
//
// A bank whose counts, names, records or texts do not fit its files is
// refused whole, with a message naming the file. The definition record is
// read and written by one field table (mac_fix_bank.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/data_bank.h"

constexpr int kMacFixRecordSize = 30;
// "SERIES:TYPE" of a macro fix.
constexpr int kMaxMacroFixName = 30;

struct MacFix {
  char spare = 0;
  std::string carried;  // the 15 bytes at 1, as read
  int16_t fromYear = -1;
  int16_t word18 = -1;
  int16_t textLength = 0;
  int32_t textOffset = 0;
  std::string text;  // without its terminating zero
  bool hasText = false;
};

// The definition records and the text area of an index file, the part after
// its names block. A fix has a text when `text` is not empty or `hasText` is
// set; the text lengths and offsets are set from the texts.
std::vector<uint8_t> EncodeMacFixRecords(const std::vector<MacFix>& records);

class MacFixBank : public DataBank {
 public:
  MacFixBank();
  ~MacFixBank() override;

  // Opens name + ".bnk" and name + ".ind" for reading. 0, or -1 after a
  // message when the bank cannot be used.
  int open(const std::string& name);
  // Copies the name of fix k ("SERIES:TYPE") into *name. 0 or -1.
  int fixName(int k, std::string* name) const;
  // The text of fix k, or null when it has none or k is not a fix.
  const char* fixText(int k) const;
  // fromYear of fix k, or -1 when k is not a fix.
  int16_t startYear(int k) const;
  // All n values of fix k into `values` (resized to n, zeros where nothing
  // was read). 0 or -1.
  int fixval(int k, std::vector<float>& values) const;
  // The value of fix k in `year`. 0, or -1 for a year outside the bank or a
  // failed read.
  int fixValueIn(int k, int16_t year, float* value) const;
  // Rho and rs (truncated to a year) of a rho fix. 0 or -1.
  int readRho(int k, float* rho, int16_t* rs) const;

  int readSeries(const std::string& name, std::vector<float>& values, int16_t count) override;
  int listNames(FILE* output, const std::string& pattern, int wide) override;
  int summary(int16_t letterNumber) override;
  // Stores the title; the bank files themselves are never written.
  const char* setName(const std::string& text) override;

  std::vector<MacFix> records;
  uint16_t namesLength = 0;
  std::vector<char> names;
  std::vector<uint16_t> nameOffsets;

  // Reads and checks the bytes of an index file: counts, names, definition
  // records and texts. On a fault *why says what is wrong, and *catalogue
  // holds the catalogue's text for the faults it names (else it is empty).
  bool decodeIndex(const std::vector<uint8_t>& bytes, std::string* why, std::string* catalogue);

 private:
  int fail();
  // Byte position of value `index` (0-based) of fix k in the ".bnk" file.
  long valueAt(int k, int index) const;
  bool readValue(long at, float* value) const;
};

// The program-wide macro fix bank.
extern MacFixBank MacroFixBank;
