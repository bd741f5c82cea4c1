// The sector titles of a run folder's "sectors.ttl" as the data tool shows
// them: one line per sector, a short name in the first 17 characters, the
// sector's outfix code in the 18th and a longer title after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SectorTitle {
  std::string name;   // the short name; the title, or "sector N", when there is none
  std::string title;  // the text after the code; the name when there is none
};

// One title per line, at most 500 (the run reads no more).
std::vector<SectorTitle> ParseSectorTitles(std::string_view text);
// Reads the titles of `path`; false with *err when it cannot be read.
bool ReadSectorTitles(const std::string& path, std::vector<SectorTitle>* titles, std::string* err);
// The "sectors.ttl" beside `file` (in the same folder).
std::string SectorTitlesBeside(const std::string& file);
// The sector whose name is `name`, from 1; 0 when none is.
int FindSector(const std::vector<SectorTitle>& titles, std::string_view name);
