/*
 * Turns rows of text cells into aligned lines, and numbers into the text for such cells or for
 * CSV. FormatTable measures every row before it writes the first, because a later row can still
 * widen a column. The number functions keep no state.
 */
#include "report/text_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<size_t>& leftColumns) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length: a short one ends early and leaves the later columns' widths as
    // they are. Widths count bytes.
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) line += "  ";
      std::string pad(widths[c] - row[c].size(), ' ');
      bool left = std::find(leftColumns.begin(), leftColumns.end(), c) != leftColumns.end();
      line += left ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

std::string TableNumber(double value, int decimals) {
  char buf[64];
  if (decimals >= 0)
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  else
    std::snprintf(buf, sizeof buf, "%.6g", value);
  return buf;
}

std::string TableValue(double v) {
  // Infinities count as none too, not only NaN.
  if (!std::isfinite(v)) return "-";
  std::string s = TableNumber(v == 0 ? 0.0 : v, -1);
  return s == "-0" ? "0" : s;
}

std::string CsvValue(double v) {
  if (!std::isfinite(v)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v == 0 ? 0.0 : v);
  return buf;
}
