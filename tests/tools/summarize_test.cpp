/*
 * Checks the statistics over replications, from single percentiles to the rows for each series and
 * year, and their output as CSV and as a text table.
 */
#include "replicate/summarize.h"

#include <gtest/gtest.h>

#include "images/bank_image.h"

// The rank is p times (n - 1), counted from 0. For five values and p = 0.05 it is 0.2, a fifth of
// the way from 1 to 2, hence 1.2.
TEST(Summarize, PercentilesInterpolateBetweenRanks) {
  struct Case {
    std::vector<float> sorted;
    double p;
    double expected;
  } cases[] = {
      {{7}, 0.05, 7},
      {{1, 2}, 0.5, 1.5},
      {{1, 2, 3, 4, 5}, 0.5, 3},
      {{1, 2, 3, 4, 5}, 0.05, 1.2},
      {{1, 2, 3, 4, 5}, 0.95, 4.8},
      {{10, 20, 30}, 1.0, 30},
      {{10, 20, 30}, 0.0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_NEAR(Percentile(c.sorted, c.p), c.expected, 1e-9);
  }
}

TEST(Summarize, StatisticsLeaveMissingValuesOut) {
  ReplicationValues v;
  v.columns = {"gdp"};
  v.firstYear = 2020;
  v.lastYear = 2022;
  // The nesting is series, year, replication. In 2020 the values 2, 4 and 6 remain: the squared
  // deviations sum to 8, and 8 / 2 gives sd 2. The 5 % rank is 0.1, so p5 is 2.2.
  v.values = {{{4, kMissingValue, 2, 6}, {5}, {kMissingValue, kMissingValue}}};
  std::vector<SummaryRow> rows = Summarize(v);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].n, 3);
  EXPECT_FLOAT_EQ(rows[0].mean, 4);
  EXPECT_FLOAT_EQ(rows[0].sd, 2);  // divided by n - 1
  EXPECT_FLOAT_EQ(rows[0].p5, 2.2f);
  EXPECT_FLOAT_EQ(rows[0].p50, 4);
  EXPECT_FLOAT_EQ(rows[0].p95, 5.8f);
  // One value has no spread; none has no statistics.
  EXPECT_EQ(SummaryCsv(rows),
            "series,year,n,mean,sd,p5,p50,p95\r\n"
            "gdp,2020,3,4,2,2.2,4,5.8\r\n"
            "gdp,2021,1,5,,5,5,5\r\n"
            "gdp,2022,0,,,,,\r\n");
  // The table shows a dash where the CSV leaves the field empty.
  const std::string table = SummaryTable(rows);
  EXPECT_NE(table.find("gdp     2021  1     5   -    5    5    5"), std::string::npos) << table;
  EXPECT_NE(table.find("gdp     2022  0     -   -    -    -    -"), std::string::npos) << table;
}
