// Built into the sanitizer build only, where reports can occur.
#if defined(KIVO_SANITIZER_PROBE_BIN)

#include "support/sanitizer_log.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/kivo_run.h"

namespace {

// A child's report fails the test that ran it, though the program itself
// ends with 1: the report ends it with a status of its own.
TEST(SanitizerLog, ChildReportFailsTheTestWhateverStatusItExpects) {
  static std::string dir;
  static KivoResult r;
  dir = MakeTempDir();
  EXPECT_NONFATAL_FAILURE(r = RunProgram(KIVO_SANITIZER_PROBE_BIN, dir, {}),
                          "ended with the status of a sanitizer report (97)");
  RemoveTree(dir);
  EXPECT_EQ(r.status, kSanitizerExitCode) << r.err;
  EXPECT_NE(r.err.find("runtime error: signed integer overflow"), std::string::npos) << r.err;
}

}  // namespace

#endif
