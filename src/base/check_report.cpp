/*
 * Gathers the checkers' findings in one list, in order of arrival, and turns them into text.
 * Errors and warnings share that list and are told apart by kind, while two counters keep their
 * totals alongside.
 */
#include "base/check_report.h"

#include <cstdio>

namespace {

std::string Place(const Finding& f) {
  std::string place = f.file;
  if (f.line > 0) place += ":" + std::to_string(f.line);
  if (f.line > 0 && f.column > 0) place += ":" + std::to_string(f.column);
  return place;
}

}  // namespace

void CheckReport::Error(const std::string& file, int line, int column, const std::string& text) {
  findings.push_back({FindingKind::kError, file, line, column, text});
  ++errorCount;
}

void CheckReport::ErrorRunReports(const std::string& file, int line, int column,
                                  const std::string& text) {
  Error(file, line, column, text);
  // Error has just appended the finding, so back() is the one to mark.
  findings.back().runReports = true;
}

int CheckReport::silentErrors() const {
  int n = 0;
  for (const Finding& f : findings) n += f.kind == FindingKind::kError && !f.runReports;
  return n;
}

void CheckReport::Warning(const std::string& file, int line, int column, const std::string& text) {
  findings.push_back({FindingKind::kWarning, file, line, column, text});
  ++warningCount;
}

std::string CheckReport::Format() const {
  std::string out;
  for (const Finding& f : findings) {
    out += Place(f) + ": ";
    if (f.kind == FindingKind::kWarning) out += "warning: ";
    out += f.text + "\n";
  }
  return out;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control characters
  // and pass through unchanged.
  for (unsigned char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
