// Self-contained HTML pages for the data tool's report and comparison: one
// file with its styles inline and no scripts, fonts or images from elsewhere,
// so that it opens the same in any browser, offline.
#pragma once

#include <string>
#include <vector>

// The page up to and including <body>, with the styles.
std::string HtmlPageStart(const std::string& title);
std::string HtmlPageEnd();
// The page with a line of links to its <h2 id="..."> sections before the first.
std::string WithContents(const std::string& page);

// A table: rows of cells, the first row the heading. `rowClasses` gives a
// class to each body row ("" for none); cells are escaped, and columns from
// `firstNumberColumn` on are right-aligned. `rowKeys` gives a body row a
// colour key (a chart style number, -1 for none) before its first cell.
std::string HtmlTable(const std::vector<std::vector<std::string>>& rows,
                      const std::vector<std::string>& rowClasses, size_t firstNumberColumn = 1,
                      const std::vector<int>& rowKeys = {});

// Whether a page may be written to `path`: when the file is there already it
// must be empty or an HTML page (as an earlier report), so that a mistyped name never
// overwrites a store or an input. False with *err saying what to do.
bool MayWritePage(const std::string& path, const std::string& option, std::string* err);
