/*
 * Cuts fixed-column lines into sector names and titles, and looks names up again. A sector's
 * number is its place in the list, from 1, so ParseSectorTitles keeps an entry even for a blank
 * line; dropping one would renumber the sectors after it. ReadSectorTitles feeds it a whole file.
 */
#include "formats/sector_titles.h"

#include "formats/file_util.h"

namespace {

constexpr size_t kCodeColumn = 17;  // the outfix code's place, from 0
constexpr size_t kMaxSectors = 500;

std::string Trimmed(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return "";
  size_t e = text.find_last_not_of(" \t\r");
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace

std::vector<SectorTitle> ParseSectorTitles(std::string_view text) {
  std::vector<SectorTitle> titles;
  size_t start = 0;
  while (start < text.size() && titles.size() < kMaxSectors) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    SectorTitle t;
    t.name = Trimmed(line.substr(0, kCodeColumn));
    // The code itself is skipped; the length test also keeps substr from throwing on a start past
    // the line's end.
    t.title = line.size() > kCodeColumn + 1 ? Trimmed(line.substr(kCodeColumn + 1)) : "";
    if (t.name.empty()) t.name = t.title;
    // A blank third line becomes "sector 3" in both fields.
    if (t.name.empty()) t.name = "sector " + std::to_string(titles.size() + 1);
    if (t.title.empty()) t.title = t.name;
    titles.push_back(std::move(t));
  }
  return titles;
}

bool ReadSectorTitles(const std::string& path, std::vector<SectorTitle>* titles, std::string* err) {
  std::string text;
  if (!ReadWholeFile(path, &text, err)) return false;
  *titles = ParseSectorTitles(text);
  return true;
}

std::string SectorTitlesBeside(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? "sectors.ttl" : file.substr(0, slash + 1) + "sectors.ttl";
}

int FindSector(const std::vector<SectorTitle>& titles, std::string_view name) {
  // With duplicate names the first sector wins.
  for (size_t i = 0; i < titles.size(); ++i)
    if (titles[i].name == name) return static_cast<int>(i) + 1;
  return 0;
}
