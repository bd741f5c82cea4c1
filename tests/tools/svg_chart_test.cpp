/*
 * Checks the charts by searching the SVG text they produce, without rendering it. NiceTicks and
 * TickLabel are tested alone first, and then whole charts are built, passed to SvgChart and
 * searched for classes, labels and path data. The small helpers cut path data, coordinates and
 * tick labels out of the text, so they depend on the exact order and spelling of the attributes. A
 * change in how SvgChart writes its elements has to be matched there.
 */
#include "report/svg_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The search moves on by one character after a hit, so overlapping matches would count too.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The d attribute of the n-th (from 0) element with `cls`.
std::string PathData(const std::string& svg, const std::string& cls, int n) {
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = svg.find("class=\"" + cls + "\" d=\"", at);
    // An empty result means there are not that many such elements; the test of a series without
    // values relies on it.
    if (at == std::string::npos) return "";
    // The 12 is the length of the fixed text around cls: 7 characters in class=" and 5 in " d=".
    // The position then stands on the first character of the data.
    at += cls.size() + 12;
  }
  return svg.substr(at, svg.find('"', at) - at);
}

// The ticks reach beyond the data to whole multiples of the step: 1029.6 to 1580 in steps of 200
// starts at 1000 and ends at 1600.
TEST(NiceTicks, CoverTheRangeInRoundSteps) {
  struct Case {
    double lo, hi;
    std::vector<double> ticks;
  } cases[] = {
      {0, 10, {0, 2, 4, 6, 8, 10}},
      {1029.6, 1580, {1000, 1200, 1400, 1600}},
      {-3.2, 1.1, {-4, -3, -2, -1, 0, 1, 2}},
      {0.02, 0.09, {0.02, 0.04, 0.06, 0.08, 0.1}},
      {5, 5, {4.4, 4.6, 4.8, 5, 5.2, 5.4, 5.6}},  // one value: a range around it
      {2010, 2035, {2010, 2015, 2020, 2025, 2030, 2035}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    // The last argument is a wish, not a limit: asked for 5, the range 0 to 10 gives six ticks,
    // and the single value 5 gives seven. The case of the years asks for 8.
    std::vector<double> ticks = NiceTicks(c.lo, c.hi, c.lo == 2010 ? 8 : 5);
    ASSERT_EQ(ticks.size(), c.ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << i;
  }
}

// The step sets the decimals, not the value. A tick that is 0 but for rounding, like -1e-12, must
// lose its minus sign, and the comma is counted from the digits, so -1500 reads -1,500.
TEST(TickLabel, GroupsThousandsAndKeepsTheStepsDecimals) {
  struct Case {
    double value, step;
    const char* label;
  } cases[] = {
      {12500, 500, "12,500"},
      {1000000, 100000, "1,000,000"},
      {-1500, 500, "-1,500"},
      {0.25, 0.05, "0.25"},
      {0.3, 0.1, "0.3"},
      {-1e-12, 0.5, "0.0"},
      {999, 1, "999"},
      {-2.5, 2.5, "-2.5"},
      // Steps below a millionth keep their decimals: ticks stay apart.
      {1.0000002, 2e-7, "1.0000002"},
      {3e-8, 1e-8, "0.00000003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TickLabel(c.value, c.step), c.label);
  }
}

TEST(SvgChart, DrawsOnePathPerSeriesAndBandWithTicksMarksAndLegend) {
  Chart chart;
  chart.title = "GDP <real> & \"more\"";
  chart.unit = "billions";
  chart.x = {2010, 2011, 2012, 2013, 2014};
  ChartSeries band;
  band.kind = ChartSeries::Kind::kBand;
  band.label = "5-95 %";
  // For a band, values is the lower edge and upper the upper one, with an entry for each x.
  band.values = {1, 2, 3, 4, 5};
  band.upper = {3, 4, 5, 6, 7};
  band.style = 1;
  ChartSeries middle{ChartSeries::Kind::kLine, "median", {2, 3, 4, 5, 6}, {}, 1};
  // A style of -1 leaves the colour to the chart. The missing value in 2011 must break the line
  // and not be bridged or drawn as 0.
  ChartSeries gap{ChartSeries::Kind::kLine, "with a gap", {1, NAN, 3, 4, 5}, {}, -1};
  chart.series = {band, middle, gap};
  // 2020 lies after the last x, so its mark and label must be left out; two marks remain.
  chart.marks = {{2012, "last data"}, {2013, "forecast"}, {2020, "past the end"}};
  chart.shadeFrom = 2013;
  std::string svg = SvgChart(chart);

  // A backward search from position 0 can match only at the very start of the text.
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_EQ(Count(svg, "<path class=\"series\""), 2);
  EXPECT_EQ(Count(svg, "<path class=\"band\""), 1);
  EXPECT_EQ(Count(svg, "<line class=\"mark\""), 2);
  EXPECT_EQ(Count(svg, "<g class=\"legend\""), 3);
  EXPECT_EQ(Count(svg, "class=\"shade\""), 1);
  EXPECT_NE(svg.find(">last data</text>"), std::string::npos);
  EXPECT_EQ(svg.find("past the end"), std::string::npos);
  EXPECT_NE(svg.find("GDP &lt;real&gt; &amp; &quot;more&quot;"), std::string::npos);
  EXPECT_EQ(svg.find("<real>"), std::string::npos);
  // Values 1..7 on ticks 0..8 in steps of 2; years without a thousands separator.
  for (const char* tick : {">0</text>", ">8</text>", ">2010</text>", ">2014</text>"})
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  EXPECT_EQ(svg.find("2,010"), std::string::npos);

  // The band is one closed outline of ten points; the NaN splits its line.
  std::string bandPath = PathData(svg, "band", 0);
  // Five lower and five upper points make one move and nine lines.
  EXPECT_EQ(Count(bandPath, "M"), 1);
  EXPECT_EQ(Count(bandPath, "L"), 9);
  EXPECT_EQ(bandPath.back(), 'Z');
  // Index 1 is the series with the gap: the band has a class of its own and is not counted. The
  // line starts in 2010 and again in 2012.
  EXPECT_EQ(Count(PathData(svg, "series", 1), "M"), 2);
  // The band and its median share the colour of style 1; the third series
  // takes the first style not asked for in order (0).
  EXPECT_EQ(Count(svg, "fill=\"" + ChartStyleColour(1) + "\" fill-opacity"), 2);  // band + key
  std::string medianPath = PathData(svg, "series", 0);
  // The stroke follows the path data in the element, so the search for the colour begins there.
  std::string afterMedian = svg.substr(svg.find(medianPath));
  EXPECT_NE(afterMedian.find("stroke=\"" + ChartStyleColour(1) + "\""), std::string::npos);
}

// In SVG y grows downwards, so the higher value must have the smaller y.
TEST(SvgChart, HigherValuesAreHigherUpAndLaterYearsFurtherRight) {
  Chart chart;
  chart.x = {2000, 2001};
  chart.series = {{ChartSeries::Kind::kLine, "up", {10, 20}, {}, -1}};
  std::string d = PathData(SvgChart(chart), "series", 0);
  double x0, y0, x1, y1;
  ASSERT_EQ(std::sscanf(d.c_str(), "M%lf %lf L%lf %lf", &x0, &y0, &x1, &y1), 4) << d;
  EXPECT_LT(x0, x1);
  EXPECT_GT(y0, y1);
}

// With nothing to take a range from, no path is drawn, but the document must still be complete.
TEST(SvgChart, SeriesWithoutValuesGiveAnEmptyChartNotACrash) {
  Chart chart;
  chart.series = {{ChartSeries::Kind::kLine, "none", {NAN, NAN}, {}, -1}};
  chart.x = {1, 2};
  std::string svg = SvgChart(chart);
  EXPECT_EQ(PathData(svg, "series", 0), "");
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace

namespace {

// Year ticks may not run past the data as value ticks do: 2000 to 2029 in steps of 5 stops at
// 2025. A single year gets one label.
TEST(SvgChart, YearTicksStayWithinTheYears) {
  struct Case {
    std::vector<double> x;
    std::vector<std::string> ticks;  // the year labels
  } cases[] = {
      {{2000, 2029}, {"2000", "2005", "2010", "2015", "2020", "2025"}},
      {{2010}, {"2010"}},
      {{2010, 2012}, {"2010", "2011", "2012"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks.back());
    Chart chart;
    chart.x = c.x;
    chart.series = {{ChartSeries::Kind::kLine, "", std::vector<double>(c.x.size(), 1.0), {}, -1}};
    std::string svg = SvgChart(chart);
    std::vector<std::string> years;
    // Year labels are told from value labels by their anchor: these are centred, the value labels
    // end at the axis.
    const std::string anchor = "text-anchor=\"middle\">";
    for (size_t at = svg.find(anchor); at != std::string::npos; at = svg.find(anchor, at + 1))
      years.push_back(svg.substr(at + anchor.size(), svg.find('<', at) - at - anchor.size()));
    EXPECT_EQ(years, c.ticks);
  }
}

}  // namespace

namespace {

// The value-axis tick labels, top to bottom.
std::vector<std::string> ValueTicks(const std::string& svg) {
  std::vector<std::string> ticks;
  const std::string anchor = "text-anchor=\"end\">";
  for (size_t at = svg.find(anchor); at != std::string::npos; at = svg.find(anchor, at + 1))
    ticks.push_back(svg.substr(at + anchor.size(), svg.find('<', at) - at - anchor.size()));
  return ticks;
}

// The y coordinates of a path "M x y L x y ...".
std::vector<double> PathYs(const std::string& d) {
  std::vector<double> ys;
  // Stops at each M or L and reads the pair behind it; the step by one keeps it from finding the
  // same letter again.
  for (size_t at = 0; (at = d.find_first_of("ML", at)) != std::string::npos; ++at) {
    double x, y;
    if (std::sscanf(d.c_str() + at + 1, "%lf %lf", &x, &y) == 2) ys.push_back(y);
  }
  return ys;
}

// With a resolution of 0 the chart judges by the size of the values: 0.0002 is rounding at 2500,
// while 0.001 at 1 is a real change. Near 0 there is no size to judge by, so the percent case
// gives its own resolution of 2e-4, well above its spread of 1.2e-5.
TEST(SvgChart, RangesBelowThePrecisionOfTheValuesAreDrawnFlatAndLabelled) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double resolution;
    bool flat;
    const char* label;
  } cases[] = {
      {"float rounding of 1", {1.0, 1.0000001, 0.9999999, 1.0000001}, 0, true, "1 throughout"},
      {"rounding of 2500", {2500, 2500.0002, 2499.9998, 2500}, 0, true, "2500 throughout"},
      {"percent noise", {0, 1e-5, -2e-6, 0}, 2e-4, true, "0 throughout"},
      {"a real change of a tenth of a percent", {1.0, 1.0005, 1.001, 1.0}, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chart chart;
    chart.x = {2000, 2001, 2002, 2003};
    chart.resolution = c.resolution;
    chart.series = {{ChartSeries::Kind::kLine, "price", c.values, {}, -1}};
    const std::string svg = SvgChart(chart);
    std::vector<double> ys = PathYs(PathData(svg, "series", 0));
    ASSERT_EQ(ys.size(), 4u);
    const double spread =
        *std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end());
    EXPECT_EQ(Count(svg, "class=\"flat-label\""), c.flat ? 1 : 0);
    if (c.flat) {
      // The values differ slightly, but their points must share exactly one y.
      EXPECT_EQ(spread, 0);
      EXPECT_NE(svg.find(std::string(">") + c.label +
                         ": the changes are below the precision of the stored values<"),
                std::string::npos);
    } else {
      EXPECT_GT(spread, 100);  // the change fills the plot
    }
    // However small the range, no two value ticks read alike.
    std::vector<std::string> ticks = ValueTicks(svg);
    ASSERT_GE(ticks.size(), 2u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_NE(ticks[i], ticks[i - 1]) << ticks[i];
  }
}

}  // namespace
