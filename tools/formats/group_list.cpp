/*
 * Parses the group list in one pass over each line, with `i` as the reading position shared by the
 * name, the colon and the members. Ranges are spread out into single sectors in the order written,
 * and a group joins the result once its whole line has been accepted. The first error ends the
 * parse, leaving the groups read before it in the list.
 */
#include "formats/group_list.h"

#include <cctype>
#include <set>

#include "formats/file_util.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool ParseGroupList(std::string_view text, std::string_view fileName, int sectorCount,
                    std::vector<GroupDefinition>* groups, std::string* err) {
  groups->clear();
  std::set<std::string> names;
  // Without a sector count the limit is the largest value that the int16_t members can hold.
  long maxSector = sectorCount > 0 ? sectorCount : 32767;
  return ForEachTextLine(text, [&](int lineNumber, std::string_view line) {
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    auto fail = [&](size_t pos, std::string_view message) {
      *err = Located(fileName, lineNumber, static_cast<int>(pos) + 1, message);
      return false;
    };

    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return true;
    size_t nameStart = i;
    while (i < line.size() && line[i] != ':' && !IsBlank(line[i])) ++i;
    GroupDefinition g;
    g.name.assign(line.substr(nameStart, i - nameStart));
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] != ':') return fail(i, "expected ':' after the group name");
    if (g.name.empty()) return fail(nameStart, "a group needs a name before the ':'");
    if (g.name.size() > static_cast<size_t>(kMaxGroupNameLength))
      return fail(nameStart, "a group name has at most 21 characters");
    if (!names.insert(g.name).second)
      return fail(nameStart, "the group " + g.name + " is defined twice");
    ++i;

    // Made anew for each group: a sector may belong to several groups, but not twice to one.
    std::set<long> seen;
    for (;;) {
      while (i < line.size() && (IsBlank(line[i]) || line[i] == ',')) ++i;
      if (i == line.size()) break;
      size_t itemStart = i;
      auto number = [&](long* v) {
        size_t s = i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        // At most 6 digits are taken, so std::stol cannot overflow. `i` has moved on even when
        // this fails, which is why the errors use a start saved beforehand.
        if (s == i || i - s > 6) return false;
        *v = std::stol(std::string(line.substr(s, i - s)));
        return true;
      };
      long lo, hi;
      if (!number(&lo)) return fail(itemStart, "expected a sector number or a range such as 2-5");
      hi = lo;
      // The dash must touch both numbers: "2-5" is a range, while "2 -5" fails at the dash and "2-
      // 5" after it.
      if (i < line.size() && line[i] == '-') {
        ++i;
        size_t hiStart = i;
        if (!number(&hi)) return fail(hiStart, "expected the number that ends the range");
        if (hi < lo) return fail(itemStart, "a range runs from the lower number to the higher");
      }
      if (i < line.size() && !IsBlank(line[i]) && line[i] != ',')
        return fail(i, "expected ',' or a blank between sectors");
      if (lo < 1 || hi > maxSector)
        return fail(itemStart, "sectors are numbered from 1 to " + std::to_string(maxSector));
      // "2-4, 3" adds 2, 3 and 4, then fails at the second 3. The limits were checked above, so
      // the loop is short and the cast fits.
      for (long s = lo; s <= hi; ++s) {
        if (!seen.insert(s).second)
          return fail(itemStart, "sector " + std::to_string(s) + " is listed twice");
        if (g.members.size() >= static_cast<size_t>(kMaxGroupSize))
          return fail(itemStart, "a group has at most 751 members");
        g.members.push_back(static_cast<int16_t>(s));
      }
    }
    if (g.members.empty()) return fail(i, "the group " + g.name + " has no sectors");
    if (groups->size() >= static_cast<size_t>(kMaxGroupDefns))
      return fail(nameStart, "at most 300 groups");
    groups->push_back(std::move(g));
    return true;
  });
}
