// Running the built kivo-data program, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "support/kivo_run.h"  // ReadFileText

struct DataToolResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs kivo-data with `args` in `dir`, standard input empty.
DataToolResult RunDataTool(const std::string& dir, const std::vector<std::string>& args);
