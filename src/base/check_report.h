// The findings of `kivo CONFIG --check`: every problem of every input, each
// naming its file, line (and column where it helps) and what to fix. Any
// layer's checker adds to one report; the driver prints it once at the end.
#pragma once

#include <string>
#include <vector>

enum class FindingKind { kError, kWarning };

struct Finding {
  FindingKind kind = FindingKind::kError;
  std::string file;
  int line = 0;    // 0: the file as a whole
  int column = 0;  // 0: no column
  std::string text;
  // The run itself reports this problem (it stops, pauses or prints a message
  // for it), so a run can be left to do so; the other errors the run would
  // pass over and read into other values than written.
  bool runReports = false;
};

class CheckReport {
 public:
  void Error(const std::string& file, int line, int column, const std::string& text);
  void Warning(const std::string& file, int line, int column, const std::string& text);
  // An error that the run reports itself (see Finding::runReports).
  void ErrorRunReports(const std::string& file, int line, int column, const std::string& text);
  // The errors the run would pass over without a word.
  int silentErrors() const;
  int errors() const { return errorCount; }
  int warnings() const { return warningCount; }
  // One line per finding in the order found: "file:line:column: text", a
  // warning marked "warning: " after the place.
  std::string Format() const;

  std::vector<Finding> findings;

 private:
  int errorCount = 0;
  int warningCount = 0;
};

// `text` in double quotes, with control characters written as \t, \r or \xNN.
std::string Quoted(const std::string& text);
