// Plain-text tables with right-aligned columns for the data tool's listings.
#pragma once

#include <string>
#include <vector>

// Rows of cells; the first row is the heading. Columns are separated by two
// blanks and right-aligned, except those listed in `leftColumns`.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<size_t>& leftColumns = {});

// A value for a table: with `decimals` of 0 or more, that many decimals;
// otherwise six significant digits.
std::string TableNumber(double value, int decimals);

// A number for tables: six significant digits, "-" for none, no "-0".
std::string TableValue(double v);

// A number for CSV: enough digits to tell 32-bit values apart; empty for none.
std::string CsvValue(double v);
