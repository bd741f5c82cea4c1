/*
 * Passes the call to RunProgram when KIVO_DATA_BIN is defined at build time; otherwise it starts
 * nothing and the result keeps its defaults, status -1 and empty texts.
 */
#include "support/data_tool_run.h"

#include <utility>

#include "support/kivo_run.h"

DataToolResult RunDataTool(const std::string& dir, const std::vector<std::string>& args) {
  DataToolResult result;
#ifdef KIVO_DATA_BIN
  KivoRun run;
  run.args = args;
  KivoResult done = RunProgram(KIVO_DATA_BIN, dir, run);
  result.status = done.status;
  result.out = std::move(done.out);
  result.err = std::move(done.err);
#else
  (void)dir;
  (void)args;
#endif
  return result;
}
