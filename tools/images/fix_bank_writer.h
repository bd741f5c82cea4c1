// Writes vector fix banks (".fin" files).
//
// OFFSET       SIZE  DESCRIPTION
// 0            2     number of fixes c, unsigned 16-bit
// 2            2     number of head entries h (one per VAM directory entry), 16-bit
// 4            2*h   head entries: first fix on the variable at that directory place, -1 none
// 4+2h         80*c  fix records, fix 0 first (below)
// 4+2h+80c     8*c   gap, zeros (the text area starts 88*c bytes after the heads)
// 4+2h+88c     ...   text area: the texts of the fixes with a text, in fix order, each
//                    zero-terminated; a fix's text length counts its zero
//
// Fix record, 80 bytes:
// 0   2   next fix on the same variable, -1 ends the chain
// 2   2   isGroup: 0 a sector fix, else a group fix
// 4   4   two words, not interpreted
// 8   2   sector (1-based), sector fixes
// 10  2   one word, not interpreted
// 12  25  group name, zero-terminated
// 37  2   group number (replaced when the groups are resolved)
// 39  1   type letter
// 40  15  not interpreted
// 55  15  options, zero-terminated
// 70  2   first year
// 72  2   last year
// 74  2   text length, 0 without a text
// 76  4   text offset within the text area
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FixBankRecord {
  int16_t next = -1;
  int16_t isGroup = 0;
  int16_t word4 = 0;
  int16_t word6 = 0;
  int16_t sector = 0;
  int16_t word10 = 0;
  std::string groupName;  // at most 24 characters
  int16_t group = 0;
  char type = 0;
  std::string options;  // at most 14 characters
  int16_t fromYear = -1;
  int16_t toYear = -1;
  std::string text;  // the expression, without its zero; empty for none
};

// The bytes of a fix bank with these head entries and fixes.
std::vector<uint8_t> EncodeFixBank(const std::vector<int16_t>& heads,
                                   const std::vector<FixBankRecord>& fixes);

// The bytes of a bank without fixes for a VAM file of `entries` directory entries.
std::vector<uint8_t> EncodeEmptyFixBank(int entries);
