// The text list of named sector groups from which "groups.bin" is compiled:
//
//   # comment
//   goods:    1-3
//   energy:   2, 4
//
// One group a line: its name (at most 21 characters, no blanks), a colon, and
// its member sectors as numbers and ranges separated by commas or blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/group_home.h"

// Parses a group list; with sectorCount above 0 every member must lie in
// 1..sectorCount. On malformed text sets *err to "FILE:LINE:COLUMN: message".
bool ParseGroupList(std::string_view text, std::string_view fileName, int sectorCount,
                    std::vector<GroupDefinition>* groups, std::string* err);
