// Spreadsheet workbooks (.xlsx) of the data tool's tables: sheets of a header
// row and rows of numbers and text, number formats by column, the header row
// frozen, and native line charts of columns. Every workbook carries the
// custom document property "written by" = "kivo-data", by which a later run
// knows the file as its own output and may replace it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XlsxCell {
  enum class Kind { kEmpty, kNumber, kText };
  Kind kind = Kind::kEmpty;
  double number = 0;
  std::string text;
};

// A number cell; NaN and infinities give an empty cell.
XlsxCell XlsxNumber(double value);
XlsxCell XlsxText(std::string text);

// A line chart of columns of a sheet over the values of another (the years).
struct XlsxChart {
  std::string title;
  std::string valueAxis;      // the unit, shown along the value axis
  size_t categoryColumn = 0;  // the x values
  // The charted columns, each a series named by its header cell.
  std::vector<size_t> columns;
  // The body rows charted (from 0); rowCount 0 charts every row from firstRow.
  size_t firstRow = 0;
  size_t rowCount = 0;
  std::string valueFormat;  // of the value axis' labels; "" takes the first column's format
};

struct XlsxSheet {
  std::string name;                // made valid (31 characters, none of []:*?/\) and unique
  std::vector<std::string> notes;  // lines of text above the header row
  std::vector<std::string> header;
  std::vector<std::vector<XlsxCell>> rows;
  // The number format of each column ("0.00", "#,##0.0"); "" or a missing
  // entry leaves the column's numbers in the general format.
  std::vector<std::string> formats;
  size_t frozenColumns = 0;       // columns kept in view beside the frozen header
  std::vector<XlsxChart> charts;  // placed to the right of the table, one under another
};

// The workbook's bytes, the sheets in order. False with *err when the
// library cannot write it.
bool XlsxWorkbookBytes(const std::vector<XlsxSheet>& sheets, std::vector<uint8_t>* bytes,
                       std::string* err);

// Whether `bytes` are a workbook this program wrote: a zip archive whose
// docProps/custom.xml holds the property that marks it.
bool IsKivoWorkbook(const std::vector<uint8_t>& bytes);

// Whether a workbook may be written to `path`: it is not there, is empty or
// is a workbook this program wrote. False with *err saying what to do.
bool MayWriteWorkbook(const std::string& path, const std::string& option, std::string* err);

// A number format with thousands separated and `decimals` decimals ("#,##0.00").
std::string XlsxDecimals(int decimals);

// The sheet name `name` becomes in a workbook (valid, not yet unique).
std::string XlsxSheetName(const std::string& name);
