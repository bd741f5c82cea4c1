/*
 * Checks that a table pads its columns to a common width, without blanks at line ends, and that
 * numbers are rounded as asked.
 */
#include "report/text_table.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTable, AlignsColumns) {
  // The {2} names the column set flush left; gdp is flush right.
  EXPECT_EQ(
      FormatTable({{"year", "gdp", "name"}, {"2010", "1029.6", "a"}, {"2011", "5", "long"}}, {2}),
      "year     gdp  name\n"
      "2010  1029.6  a\n"
      "2011       5  long\n");
  EXPECT_EQ(TableNumber(1296.4338, 1), "1296.4");
  // With -1 decimals the number keeps up to six significant digits, so 1296.4338 becomes 1296.43.
  EXPECT_EQ(TableNumber(0.0012, -1), "0.0012");
  EXPECT_EQ(TableNumber(1296.4338, -1), "1296.43");
}

}  // namespace
