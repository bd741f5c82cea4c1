#include "report/svg_chart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Colours that differ in lightness as well as hue, each with its own dash
// pattern, so that lines stay apart in grey print and for colour-blind readers.
struct Style {
  const char* colour;
  const char* dash;  // stroke-dasharray, empty for a solid line
  double width;
};
constexpr Style kStyles[] = {
    {"#000000", "", 2.5},           {"#0072b2", "9 4", 2},   {"#d55e00", "2 3", 2.5},
    {"#009e73", "12 3 3 3", 2},     {"#cc79a7", "5 5", 2.5}, {"#56b4e9", "1 4", 3},
    {"#e69f00", "14 4 2 4 2 4", 2}, {"#666666", "6 2", 2},
};
constexpr int kStyleCount = sizeof kStyles / sizeof kStyles[0];

constexpr double kLeft = 78, kRight = 24, kTop = 48, kBottom = 40;
constexpr double kLegendItemWidth = 200, kLegendRowHeight = 20;
// Changes of up to this many times the 32-bit precision of the values' size
// are taken as rounding.
constexpr double kFloatSteps = 16;

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

const Style& StyleOf(int k) {
  return kStyles[((k % kStyleCount) + kStyleCount) % kStyleCount];
}

std::string StrokeAttributes(int style) {
  const Style& s = StyleOf(style);
  std::string a = std::string(" stroke=\"") + s.colour + "\" stroke-width=\"" + Number(s.width) +
                  "\" fill=\"none\"";
  if (*s.dash) a += std::string(" stroke-dasharray=\"") + s.dash + "\"";
  return a;
}

// The decimals a tick step needs (0.25 needs 2, 5 needs none, 2e-7 needs 7).
int StepDecimals(double step) {
  if (!(step > 0) || !std::isfinite(step)) return 0;
  for (int d = 0; d < 15; ++d) {
    double scaled = step * std::pow(10.0, d);
    if (scaled >= 1 - 1e-9 && std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
  }
  return 15;
}

// A value in a label: six significant digits, which a 32-bit value holds.
std::string Significant(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v == 0 ? 0.0 : v);
  return buf;
}

// Maps chart values to plot coordinates.
struct Frame {
  double x0, x1, y0, y1;            // data range
  double left, right, top, bottom;  // plot area in pixels
  double px(double x) const {
    return x1 == x0 ? (left + right) / 2 : left + (x - x0) / (x1 - x0) * (right - left);
  }
  double py(double y) const { return bottom - (y - y0) / (y1 - y0) * (bottom - top); }
};

// The values as drawn: all at `level` when the chart is flat.
std::vector<double> Drawn(const std::vector<double>& v, bool flat, double level) {
  if (!flat) return v;
  std::vector<double> out = v;
  for (double& y : out)
    if (std::isfinite(y)) y = level;
  return out;
}

// "M x y L x y ..." over the finite points; a NaN starts a new piece.
std::string LinePath(const Frame& f, const std::vector<double>& x, const std::vector<double>& y) {
  std::string d;
  bool pen = false;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (!std::isfinite(y[i])) {
      pen = false;
      continue;
    }
    d += pen ? " L" : (d.empty() ? "M" : " M");
    d += Number(f.px(x[i])) + " " + Number(f.py(y[i]));
    pen = true;
  }
  return d;
}

// The outline of a band: the upper edge forwards, the lower edge back, over
// each run of points where both edges are finite.
std::string BandPath(const Frame& f, const std::vector<double>& x, const std::vector<double>& lo,
                     const std::vector<double>& hi) {
  std::string d;
  size_t n = std::min({x.size(), lo.size(), hi.size()});
  size_t i = 0;
  while (i < n) {
    while (i < n && !(std::isfinite(lo[i]) && std::isfinite(hi[i]))) ++i;
    size_t j = i;
    while (j < n && std::isfinite(lo[j]) && std::isfinite(hi[j])) ++j;
    if (j > i) {
      d += d.empty() ? "M" : " M";
      for (size_t k = i; k < j; ++k)
        d += (k == i ? "" : " L") + Number(f.px(x[k])) + " " + Number(f.py(hi[k]));
      for (size_t k = j; k-- > i;) d += " L" + Number(f.px(x[k])) + " " + Number(f.py(lo[k]));
      d += " Z";
    }
    i = j;
  }
  return d;
}

// An x tick: years carry no thousands separator.
std::string YearLabel(double value, double step) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", StepDecimals(step), value);
  return buf;
}

}  // namespace

int ChartStyleCount() {
  return kStyleCount;
}

std::string ChartStyleColour(int style) {
  return StyleOf(style).colour;
}

std::vector<double> NiceTicks(double lo, double hi, int target) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
  if (hi < lo) std::swap(lo, hi);
  if (hi == lo) {
    double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  double raw = (hi - lo) / std::max(1, target);
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-9)) {
      step = m * power;
      break;
    }
  std::vector<double> ticks;
  double first = std::floor(lo / step + 1e-9) * step;
  for (double t = first; t <= hi + step * (1 - 1e-9); t += step) {
    ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    if (ticks.back() >= hi - step * 1e-9) break;
  }
  return ticks;
}

std::string TickLabel(double value, double step) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", StepDecimals(std::fabs(step)), std::fabs(value));
  std::string digits = buf, out;
  size_t point = digits.find('.');
  size_t whole = point == std::string::npos ? digits.size() : point;
  for (size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out += digits.substr(whole);
  bool zero = out.find_first_not_of("0.,") == std::string::npos;
  return (value < 0 && !zero ? "-" : "") + out;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string SvgChart(const Chart& chart) {
  // Value range over every finite value of every series.
  double lo = INFINITY, hi = -INFINITY;
  for (const ChartSeries& s : chart.series) {
    for (const std::vector<double>* v : {&s.values, &s.upper})
      for (double y : *v)
        if (std::isfinite(y)) {
          lo = std::min(lo, y);
          hi = std::max(hi, y);
        }
  }
  if (!std::isfinite(lo)) lo = 0, hi = 1;
  // A range below what the values can hold (rounding in their last digits)
  // is drawn flat at its middle with the value written on the plot; stretched
  // to the full height it would show noise as movement.
  const double resolution =
      chart.resolution > 0 ? chart.resolution
                           : kFloatSteps * FLT_EPSILON * std::max(std::fabs(lo), std::fabs(hi));
  const bool flat = hi > lo && hi - lo <= resolution;
  double level = (lo + hi) / 2;
  if (flat && chart.resolution > 0) level = std::round(level / resolution) * resolution;
  if (flat) lo = hi = level;
  std::vector<double> yTicks = NiceTicks(lo, hi, 5);
  double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1;

  double xFirst = chart.x.empty() ? 0 : chart.x.front();
  double xLast = chart.x.empty() ? 1 : chart.x.back();
  std::vector<double> xTicks = NiceTicks(xFirst, xLast, 8);
  double xStep = xTicks.size() > 1 ? std::max(1.0, xTicks[1] - xTicks[0]) : 1;
  if (xTicks.size() > 1 && xTicks[1] - xTicks[0] < 1) {
    xTicks.clear();
    for (double t = xFirst; t <= xLast; t += 1) xTicks.push_back(t);
  }
  // The year axis spans exactly the years: no tick beyond them, one for one.
  xTicks.erase(std::remove_if(xTicks.begin(), xTicks.end(),
                              [&](double t) { return t < xFirst || t > xLast; }),
               xTicks.end());
  if (xFirst == xLast) xTicks = {xFirst};

  const double width = chart.width;
  int perRow = std::max(1, static_cast<int>((width - kLeft) / kLegendItemWidth));
  int legendItems = 0;
  for (const ChartSeries& s : chart.series) legendItems += s.label.empty() ? 0 : 1;
  int legendRows = (legendItems + perRow - 1) / perRow;
  const double height = chart.height + legendRows * kLegendRowHeight + (legendRows ? 8 : 0);

  Frame f{xFirst,
          xLast,
          yTicks.empty() ? lo : yTicks.front(),
          yTicks.empty() ? hi : yTicks.back(),
          kLeft,
          width - kRight,
          kTop,
          chart.height - kBottom};
  if (f.y1 == f.y0) f.y1 = f.y0 + 1;

  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" role=\"img\" width=\"" +
      Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
      Number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>" + XmlEscape(chart.title) + "</title>\n";
  // The title with the unit beside it, above the marks' labels.
  svg += "<text x=\"" + Number(kLeft) +
         "\" y=\"16\"><tspan font-size=\"14\" font-weight=\"bold\">" + XmlEscape(chart.title) +
         "</tspan>";
  if (!chart.unit.empty())
    svg += "<tspan class=\"unit\" fill=\"#333\" dx=\"10\">" + XmlEscape(chart.unit) + "</tspan>";
  svg += "</text>\n";

  if (std::isfinite(chart.shadeFrom) && chart.shadeFrom <= xLast) {
    double from = std::max(f.px(std::max(chart.shadeFrom, xFirst)), f.left);
    svg += "<rect class=\"shade\" x=\"" + Number(from) + "\" y=\"" + Number(f.top) + "\" width=\"" +
           Number(f.right - from) + "\" height=\"" + Number(f.bottom - f.top) +
           "\" fill=\"#000\" fill-opacity=\"0.06\"/>\n";
  }

  // Grid lines and value ticks.
  for (double t : yTicks) {
    double y = f.py(t);
    svg += "<line x1=\"" + Number(f.left) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(f.right) +
           "\" y2=\"" + Number(y) + "\" stroke=\"" + (t == 0 ? "#888" : "#ddd") + "\"/>\n";
    svg += "<text class=\"tick\" x=\"" + Number(f.left - 6) + "\" y=\"" + Number(y + 4) +
           "\" text-anchor=\"end\">" + TickLabel(t, yStep) + "</text>\n";
  }
  for (double t : xTicks) {
    double x = f.px(t);
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(f.bottom) + "\" x2=\"" + Number(x) +
           "\" y2=\"" + Number(f.bottom + 5) + "\" stroke=\"#333\"/>\n";
    svg += "<text class=\"tick\" x=\"" + Number(x) + "\" y=\"" + Number(f.bottom + 19) +
           "\" text-anchor=\"middle\">" + YearLabel(t, xStep) + "</text>\n";
  }
  svg += "<rect x=\"" + Number(f.left) + "\" y=\"" + Number(f.top) + "\" width=\"" +
         Number(f.right - f.left) + "\" height=\"" + Number(f.bottom - f.top) +
         "\" fill=\"none\" stroke=\"#333\"/>\n";

  // Marks, their labels alternately to the left and the right of the line so
  // that marks in neighbouring years stay readable.
  for (size_t m = 0; m < chart.marks.size(); ++m) {
    if (chart.marks[m].x < xFirst || chart.marks[m].x > xLast) continue;  // off the chart
    double x = f.px(chart.marks[m].x);
    svg += "<line class=\"mark\" x1=\"" + Number(x) + "\" y1=\"" + Number(f.top - 4) + "\" x2=\"" +
           Number(x) + "\" y2=\"" + Number(f.bottom) +
           "\" stroke=\"#444\" stroke-dasharray=\"3 3\"/>\n";
    bool left = m % 2 == 0;
    svg += "<text class=\"mark-label\" x=\"" + Number(x + (left ? -4 : 4)) + "\" y=\"" +
           Number(f.top - 8) + "\" text-anchor=\"" + (left ? "end" : "start") +
           "\" fill=\"#333\">" + XmlEscape(chart.marks[m].label) + "</text>\n";
  }

  // Bands first, so that lines are drawn over them.
  std::vector<int> styles;
  int next = 0;
  for (const ChartSeries& s : chart.series) styles.push_back(s.style >= 0 ? s.style : next++);
  for (size_t i = 0; i < chart.series.size(); ++i) {
    const ChartSeries& s = chart.series[i];
    if (s.kind != ChartSeries::Kind::kBand) continue;
    svg += "<path class=\"band\" d=\"" +
           BandPath(f, chart.x, Drawn(s.values, flat, level), Drawn(s.upper, flat, level)) +
           "\" fill=\"" + StyleOf(styles[i]).colour +
           "\" fill-opacity=\"0.22\" stroke=\"none\"><title>" + XmlEscape(s.label) +
           "</title></path>\n";
  }
  for (size_t i = 0; i < chart.series.size(); ++i) {
    const ChartSeries& s = chart.series[i];
    if (s.kind != ChartSeries::Kind::kLine) continue;
    svg += "<path class=\"series\" d=\"" + LinePath(f, chart.x, Drawn(s.values, flat, level)) +
           "\"" + StrokeAttributes(styles[i]) + " stroke-linejoin=\"round\"><title>" +
           XmlEscape(s.label) + "</title></path>\n";
  }

  if (flat)
    svg += "<text class=\"flat-label\" x=\"" + Number(f.left + 8) + "\" y=\"" +
           Number(f.py(level) - 8) + "\" fill=\"#333\">" + XmlEscape(Significant(level)) +
           " throughout: the changes are below the precision of the stored values</text>\n";

  // The legend, in rows under the plot.
  int item = 0;
  for (size_t i = 0; i < chart.series.size(); ++i) {
    const ChartSeries& s = chart.series[i];
    if (s.label.empty()) continue;
    double x = kLeft + (item % perRow) * kLegendItemWidth;
    double y = chart.height + 4 + (item / perRow) * kLegendRowHeight;
    ++item;
    svg += "<g class=\"legend\">";
    if (s.kind == ChartSeries::Kind::kBand)
      svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) +
             "\" width=\"28\" height=\"10\" fill=\"" + StyleOf(styles[i]).colour +
             "\" fill-opacity=\"0.22\"/>";
    else
      svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y + 5) + "\" x2=\"" + Number(x + 28) +
             "\" y2=\"" + Number(y + 5) + "\"" + StrokeAttributes(styles[i]) + "/>";
    svg += "<text x=\"" + Number(x + 34) + "\" y=\"" + Number(y + 9) + "\">" + XmlEscape(s.label) +
           "</text></g>\n";
  }
  svg += "</svg>\n";
  return svg;
}
