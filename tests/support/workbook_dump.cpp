/*
 * Lists a workbook with a Python script, turns the listing into nested structs and compares sheets
 * with CSV text. ReadWorkbook runs the script through the shell and reads tab-separated lines
 * whose first field names their kind. The listing is ordered: a row or chart belongs to the latest
 * sheet, a series to the latest chart. ExpectSheetHoldsCsv then works on one parsed sheet.
 */
#include "support/workbook_dump.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // For the last field `tab` is npos, and substr cuts the huge count down to the rest of the
    // line. Even an empty line yields one empty field, so callers may read the first field
    // unchecked.
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Standard output and standard error of `command`, with its exit status.
int Run(const std::string& command, std::string* out) {
  // Standard error is merged in, so a failing script's message ends up in the text that
  // ReadWorkbook returns as *err.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out->append(chunk, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const DumpedSheet* DumpedWorkbook::Sheet(const std::string& name) const {
  // The pointer returned leads into `sheets` and is invalid once that vector reallocates.
  for (const DumpedSheet& s : sheets)
    if (s.name == name) return &s;
  return nullptr;
}

size_t DumpedWorkbook::ChartCount() const {
  size_t n = 0;
  for (const DumpedSheet& s : sheets) n += s.charts.size();
  return n;
}

bool HaveWorkbookReader() {
  std::string ignored;
  // Importing the module is the whole test: it fails alike when Python or openpyxl is absent.
  return Run(std::string(kPython) + " -c 'import openpyxl'", &ignored) == 0;
}

bool ReadWorkbook(const std::string& path, DumpedWorkbook* book, std::string* err) {
  std::string text;
  const std::string script = std::string(KIVO_SOURCE_DIR) + "/tests/support/dump_workbook.py";
  // The single quotes keep paths with spaces together in the shell.
  if (Run(std::string(kPython) + " '" + script + "' '" + path + "'", &text) != 0) {
    *err = text;
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f = Fields(line);
    if (f[0] == "marked") {
      // Tested ahead of the check for a first sheet, so this line may come before any sheet.
      book->marked = f.size() > 1 && f[1] == "yes";
    } else if (f[0] == "sheet" && f.size() == 3) {
      book->sheets.push_back({f[1], f[2], {}, {}});
    } else if (book->sheets.empty()) {
      *err = "a line before the first sheet: " + line;
      return false;
    } else if (f[0] == "row") {
      // The fields after the kind are the cells; a line of just "row" adds a row without cells,
      // which keeps later row numbers right.
      book->sheets.back().rows.emplace_back(f.begin() + 1, f.end());
    } else if (f[0] == "chart" && f.size() == 3) {
      book->sheets.back().charts.push_back({f[1], f[2], {}});
    } else if (f[0] == "series" && f.size() == 4 && !book->sheets.back().charts.empty()) {
      book->sheets.back().charts.back().series.push_back({f[1], f[2], f[3]});
    } else {
      *err = "cannot read the line: " + line;
      return false;
    }
  }
  return true;
}

double CellNumber(const std::string& cell) {
  if (cell.rfind("n:", 0) != 0) return NAN;
  // strtod stops at the bar before the format: "n:2.5|0.00" gives 2.5.
  return std::strtod(cell.c_str() + 2, nullptr);
}

namespace {

// The fields of CSV lines (CRLF or LF), quotes taken off.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  // Starts with one open row; each newline outside quotes stores the last field and opens the next
  // row.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    char c = csv[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, so "a""b" in quotes reads as a"b; the
      // increment skips the second. Commas and line breaks there are plain text.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  // The newline that ends the text has opened a row that never got a field.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace

void ExpectSheetHoldsCsv(const DumpedSheet& sheet, size_t headerRow, const std::string& csv) {
  std::vector<std::vector<std::string>> lines = CsvRows(csv);
  // Fatal, because the loop indexes sheet.rows by headerRow + r without a further check. With
  // headerRow 2 and 5 CSV lines the sheet must have exactly 7 rows.
  ASSERT_EQ(sheet.rows.size(), headerRow + lines.size()) << sheet.name;
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::vector<std::string>& cells = sheet.rows[headerRow + r];
    for (size_t c = 0; c < lines[r].size(); ++c) {
      const std::string& want = lines[r][c];
      // A row may list fewer cells than the CSV has fields; those beyond its end count as empty.
      const std::string got = c < cells.size() ? cells[c] : "";
      SCOPED_TRACE(sheet.name + " row " + std::to_string(r) + " column " + std::to_string(c));
      if (got.rfind("n:", 0) == 0) {
        EXPECT_EQ(static_cast<float>(CellNumber(got)), std::strtof(want.c_str(), nullptr))
            << got << " for " << want;
      } else if (got.rfind("s:", 0) == 0) {
        EXPECT_EQ(got.substr(2), want);
      } else {
        EXPECT_EQ(want, "") << "an empty cell";
      }
    }
  }
}
