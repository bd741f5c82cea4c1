// Reading a workbook back for tests: tests/support/dump_workbook.py lists it
// with openpyxl, an independent reader, and this parses the listing.
#pragma once

#include <string>
#include <vector>

struct DumpedChart {
  std::string kind;  // "lineChart"
  std::string title;
  struct Series {
    std::string name, categories, values;  // references such as 'GDP'!$C$2:$C$12
  };
  std::vector<Series> series;
};

struct DumpedSheet {
  std::string name;
  std::string freeze;  // the top-left cell of the frozen pane ("A2"), "None" for none
  // Cells as "n:NUMBER|FORMAT", "s:TEXT" or "" for an empty cell.
  std::vector<std::vector<std::string>> rows;
  std::vector<DumpedChart> charts;
};

struct DumpedWorkbook {
  bool marked = false;  // its custom property says kivo-data wrote it
  std::vector<DumpedSheet> sheets;
  const DumpedSheet* Sheet(const std::string& name) const;
  size_t ChartCount() const;
};

// Whether the reader can run here (Debian's python3 with python3-openpyxl);
// tests skip without it.
bool HaveWorkbookReader();

// Reads the workbook at `path`; false with *err (the reader's message).
bool ReadWorkbook(const std::string& path, DumpedWorkbook* book, std::string* err);

// The number of a cell "n:VALUE|FORMAT"; NaN for any other cell.
double CellNumber(const std::string& cell);

// Expects the rows of `sheet` from `headerRow` (from 0) on to be the lines of
// `csv`: text equal, numbers equal as 32-bit values (as the CSV writes
// them), an empty cell for an empty field.
void ExpectSheetHoldsCsv(const DumpedSheet& sheet, size_t headerRow, const std::string& csv);
