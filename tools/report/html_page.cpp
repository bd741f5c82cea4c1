#include "report/html_page.h"

#include <algorithm>

#include <cstdint>

#include "formats/file_util.h"
#include "report/svg_chart.h"

namespace {

// Plain styles that print well in grey: marked rows carry a word as well as a
// shade, so nothing depends on colour alone. Tables are shown whole, their
// heading kept in view while scrolling the page and repeated on each printed
// page; a table wider than the page scrolls sideways on screen and is set
// smaller in print. Tables off screen are laid out only when scrolled to
// (content-visibility), which keeps a page with the tables of hundreds of
// sectors quick to open; the small tables side by side are laid out at once,
// so that their row is as wide as they are.
constexpr const char* kStyles = R"(
body { font-family: sans-serif; color: #111; margin: 1.5em auto; max-width: 1000px; padding: 0 1em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 2em; border-bottom: 1px solid #999; }
h3 { font-size: 1em; margin: 1em 0 0.3em; }
p.note { color: #333; margin: 0.3em 0; }
nav.contents { margin: 1em 0; line-height: 1.6; }
.table { overflow-x: auto; margin: 0.5em 0 1em; content-visibility: auto;
         contain-intrinsic-size: auto 20em; }
table { border-collapse: collapse; font-size: 0.85em; }
th, td { padding: 2px 8px; border-bottom: 1px solid #ddd; }
th { text-align: left; background: #eee; position: sticky; top: 0; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.lastdata td, tr.forecast td { font-weight: bold; background: #f0f0f0; }
tr.forecast td { border-top: 2px solid #444; }
span.key { display: inline-block; width: 1.6em; height: 0.5em; margin-right: 0.3em; }
svg.chart { display: block; max-width: 100%; height: auto; }
div.grid { display: flex; flex-wrap: wrap; column-gap: 16px; align-items: flex-start; }
div.grid svg.chart { max-width: 49%; }
div.grid > div.part { flex: 0 1 auto; }
div.part div.table { content-visibility: visible; }
ul.fixes { list-style: none; padding-left: 0; font-size: 0.85em; }
ul.fixes li { margin: 0.2em 0; }
ul.fixes code { white-space: pre-wrap; }
span.acted { font-weight: bold; }
@page { margin: 1.5cm; }
@media print {
  body { max-width: none; margin: 0; padding: 0; }
  nav.contents { display: none; }
  .table { overflow: visible; content-visibility: visible; }
  table { font-size: 8pt; }
  th { position: static; }
  thead { display: table-header-group; }
  tr, svg.chart { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
  div.grid svg.chart { max-width: 48%; }
}
)";

}  // namespace

std::string HtmlPageStart(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         XmlEscape(title) + "</title>\n<style>" + kStyles + "</style>\n</head>\n<body>\n";
}

std::string HtmlPageEnd() {
  return "</body>\n</html>\n";
}

std::string WithContents(const std::string& page) {
  const std::string open = "<h2 id=\"";
  std::string links;
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
    size_t idEnd = page.find('"', at + open.size());
    size_t textEnd = page.find("</h2>", idEnd);
    if (idEnd == std::string::npos || textEnd == std::string::npos) break;
    links += std::string(links.empty() ? "" : " | ") + "<a href=\"#" +
             page.substr(at + open.size(), idEnd - at - open.size()) + "\">" +
             page.substr(idEnd + 2, textEnd - idEnd - 2) + "</a>";
  }
  size_t first = page.find(open);
  if (first == std::string::npos) return page;
  return page.substr(0, first) + "<nav class=\"contents\">" + links + "</nav>\n" +
         page.substr(first);
}

std::string HtmlTable(const std::vector<std::vector<std::string>>& rows,
                      const std::vector<std::string>& rowClasses, size_t firstNumberColumn,
                      const std::vector<int>& rowKeys) {
  std::string html = "<div class=\"table\"><table>\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    const char* cell = r == 0 ? "th" : "td";
    if (r < 2) html += r == 0 ? "<thead>" : "<tbody>";
    std::string cls = r > 0 && r - 1 < rowClasses.size() ? rowClasses[r - 1] : "";
    html += cls.empty() ? "<tr>" : "<tr class=\"" + cls + "\">";
    for (size_t c = 0; c < rows[r].size(); ++c) {
      html += std::string("<") + cell + (c >= firstNumberColumn ? " class=\"n\">" : ">");
      int key = r > 0 && c == 0 && r - 1 < rowKeys.size() ? rowKeys[r - 1] : -1;
      if (key >= 0)
        html += "<span class=\"key\" style=\"background:" + ChartStyleColour(key) + "\"></span>";
      html += XmlEscape(rows[r][c]) + "</" + cell + ">";
    }
    html += r == 0 ? "</tr></thead>\n" : "</tr>\n";
  }
  return html + (rows.size() > 1 ? "</tbody>" : "") + "</table></div>\n";
}

bool MayWritePage(const std::string& path, const std::string& option, std::string* err) {
  return MayReplaceOutput(path, "<!DOCTYPE html", "an HTML page", option, err);
}
