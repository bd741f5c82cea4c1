// Line charts as inline SVG for the data tool's HTML pages: series over years,
// bands between two lines (a range of outcomes), vertical marks at chosen
// years, axis ticks and a legend. The output is plain SVG text with no
// scripts, styles or fonts from outside, so a page that holds it stands alone.
//
// Elements a reader (or a test) can count: every line series is one
// <path class="series">, every band one <path class="band">, every axis tick
// label a <text class="tick">, every mark a <line class="mark">; a chart
// drawn flat has a <text class="flat-label">.
#pragma once

#include <string>
#include <vector>

struct ChartSeries {
  enum class Kind { kLine, kBand };
  Kind kind = Kind::kLine;
  std::string label;
  // One value per x of the chart; NaN leaves a gap. For a band, the lower edge.
  std::vector<double> values;
  // For a band, the upper edge, one value per x.
  std::vector<double> upper;
  // Index into the chart styles; -1 takes the next one in order. Give a band
  // and its middle line the same style to draw them in one colour.
  int style = -1;
};

// A vertical line across the plot at x, labelled at its top; a mark outside
// the chart's x range is not drawn.
struct ChartMark {
  double x = 0;
  std::string label;
};

struct Chart {
  std::string title;
  std::string unit;       // shown above the value axis
  std::vector<double> x;  // ascending, one per value of each series (years)
  std::vector<ChartSeries> series;
  std::vector<ChartMark> marks;
  // Years from this x on are shaded (the forecast); NaN for none.
  double shadeFrom = 0.0 / 0.0;
  // Changes smaller than this are rounding in the data, not movement: a chart
  // whose values all lie within it is drawn flat with its value written on
  // it. 0 takes 16 times the precision of 32-bit values at the values' size.
  double resolution = 0;
  int width = 900;
  int height = 300;  // of the plot area with its axes; the legend adds to it
};

// The number of distinct styles (colour with dash pattern); style k and
// k + ChartStyleCount() look alike.
int ChartStyleCount();
// The colour of style k, for tables and legends outside the chart.
std::string ChartStyleColour(int style);

// Tick values at 1, 2 or 5 times a power of ten covering [lo, hi], about
// `target` of them.
std::vector<double> NiceTicks(double lo, double hi, int target);
// A tick value with as many decimals as the step between ticks needs and
// thousands separated by commas ("12,500", "0.25").
std::string TickLabel(double value, double step);

// The chart as one <svg> element.
std::string SvgChart(const Chart& chart);

// Text for SVG or HTML content and attributes: & < > " ' escaped.
std::string XmlEscape(const std::string& text);
