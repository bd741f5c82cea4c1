// FixBank: the vector fix bank, a ".fin" file holding the definitions and
// expression texts of the fixes placed on model vectors. A fix's value for a
// year is not in the bank: it is element i + 1 of the VAM file's vector "fix"
// (i the fix's index), read with fixValueIn.
//
// ".fin" file, little-endian, no padding (c fixes, h head entries):
//
//   OFFSET        SIZE   DESCRIPTION
//   0             2      number of fixes c, uint16 (at most 500)
//   2             2      number of head entries h, int16: one per VAM directory entry
//   4             2 * h  head entries, int16: first fix on the variable at that
//                        directory place, -1 for none
//   4 + 2h        80 * c fix records, fix 0 first
//   4 + 2h + 80c  8 * c  skipped
//   4 + 2h + 88c  ...    text area: the texts of the fixes with a positive text
//                        length, in fix order, back to back; a length counts the
//                        text's terminating zero
//
// Fix record, 80 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       2     next: the next fix on the same variable, -1 ends the chain
//   2       2     isGroup: 0 a sector fix, else a group fix
//   4       4     two words, carried
//   8       2     sector (1-based), sector fixes
//   10      2     one word, carried
//   12      25    groupName, zero-terminated ("all": every sector)
//   37      2     group number (replaced by resolveGroups)
//   39      1     type letter
//   40      15    carried
//   55      15    options, zero-terminated ("s" is the one acted on)
//   70      2     fromYear
//   72      2     toYear
//   74      2     textLength, 0 without a text
//   76      4     textOffset (recomputed when read)
//
// A bank whose counts, chains or texts do not fit the file, or whose head
// table does not match the VAM file's directory, is refused whole. The record
// is read and written by one field table (fix_bank.cpp), so the program's
// reader and kivo-data's writer cannot differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/data_bank.h"

class GroupHome;
class VamFile;

constexpr int kMaxFixes = 500;
constexpr int kFixRecordSize = 80;
constexpr int kFixGroupNameSize = 25;
constexpr int kFixOptionsSize = 15;
// A fix text is used with a line end appended in a 500-character buffer.
constexpr int kMaxFixText = 498;

struct Fix {
  int16_t next = -1;
  int16_t isGroup = 0;
  int16_t word4 = 0;
  int16_t word6 = 0;
  int16_t sector = 0;
  int16_t word10 = 0;
  std::string groupName;  // at most 24 characters
  int16_t group = 0;
  char type = 0;
  std::string carried;  // the 15 bytes at 40, as read
  std::string options;  // at most 14 characters
  int16_t fromYear = -1;
  int16_t toYear = -1;
  int16_t textLength = 0;
  int32_t textOffset = 0;
  std::string text;  // without its terminating zero
  bool hasText = false;
};

// The bytes of a bank with these head entries and fixes. A fix has a text when
// `text` is not empty or `hasText` is set; the text lengths and offsets are
// set from the texts.
std::vector<uint8_t> EncodeFixBank(const std::vector<int16_t>& heads,
                                   const std::vector<Fix>& fixes);
// The bytes of a bank without fixes for a VAM file of `entries` directory entries.
std::vector<uint8_t> EncodeEmptyFixBank(int entries);

class FixBank : public DataBank {
 public:
  FixBank();
  ~FixBank() override;

  // Opens name + ".fin" for reading against `vam`. A missing or unreadable
  // bank is reported, followed by PauseOrSave; `status` then stays -1.
  void open(const std::string& name, VamFile& vam);
  // The text of fix i, or null when it has none.
  const char* fixText(int i) const;
  // fromYear of fix i, or -1 when i is not a fix of the bank.
  int16_t startYear(int i) const;
  // The value of fix i in `year`: element i + 1 of the vector "fix".
  int fixValueIn(int i, int16_t year, float* value) const;
  // Whether `letter` is one of the fix's options.
  static bool hasOption(const Fix& fix, char letter);
  // Sets each group fix's group number from the definitions, reporting the
  // names not found.
  void resolveGroups(const GroupHome& groups);
  // The first fix on the variable at directory place d, -1 for none.
  int16_t head(int d) const;

  int16_t getBaseYear() override;
  int readSeries(const std::string& name, std::vector<float>& values, int16_t count) override;
  int listNames(FILE* output, const std::string& pattern, int wide) override;
  // Stores the title; the bank file itself is never written.
  const char* setName(const std::string& text) override;

  std::vector<Fix> fixes;  // all 500 once the bank is opened
  int16_t headCount = 0;
  std::vector<int16_t> heads;
  VamFile* vamFile = nullptr;

  // Reads and checks the bytes of a bank for a VAM file `vamName` of
  // `directoryEntries` entries. On a fault the bank holds no fixes and *why
  // says what is wrong and what to do.
  bool decode(const std::vector<uint8_t>& bytes, int directoryEntries, const std::string& vamName,
              std::string* why);
};

// The program-wide vector fix bank.
extern FixBank VectorFixBank;
