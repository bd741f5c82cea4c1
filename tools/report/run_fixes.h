// The fixes in force on a run, as the report and the comparison show them:
// each vector and macro fix of the banks its configuration names, in the text
// 'fixbank list' and 'macrofix list' give, and whether it acted in the run,
// from the fix log when the run kept one (kivo CONFIG --fix-log FILE, as its
// run record's options say).
#pragma once

#include <string>
#include <vector>

#include "report/run_outputs.h"

struct FixInForce {
  enum class Kind { kVector, kMacro };
  enum class Acted { kUnknown, kYes, kNo };
  Kind kind = Kind::kVector;
  int number = 0;    // in its bank, from 1
  std::string text;  // the listing's line, without its newline
  Acted acted = Acted::kUnknown;
  int firstYear = 0, lastYear = 0;  // the years it acted in, when it did
};

struct RunFixes {
  std::string vectorBank;  // the bank files, "" for none
  std::string macroBank;
  std::vector<FixInForce> fixes;
  std::string log;                    // the fix log read, "" when the run kept none
  std::string unknown;                // why whether the fixes acted is not known, "" when it is
  std::vector<std::string> problems;  // banks or logs that could not be read
};

RunFixes ReadRunFixes(const RunOutputs& run);

// The options of the run record (kivo-run.json) in `dir`; empty without one.
std::vector<std::string> RunRecordOptions(const std::string& dir);

// "acted in 2025-2030", "did not act" or "not known".
std::string ActedText(const FixInForce& fix);

// "vector fix 2: pce 8 m 2025-2030 1.1 ..." for messages and summaries.
std::string FixName(const FixInForce& fix);

// The page's section of the fixes: a heading with `id`, a note of the banks
// and where the marks come from, and a table of the fixes.
std::string FixesSection(const RunFixes& fixes, const std::string& heading, const std::string& id);

// The fixes of one run that the other does not have, by their text.
std::vector<const FixInForce*> FixesOnlyIn(const RunFixes& in, const RunFixes& other);
