/*
 * Checks the program's entry: the default configuration name, a complete run, and the start-up
 * handlers for floating-point exceptions and exhausted memory. The last three change the state of
 * the whole process or end it, so they run in child processes through EXPECT_EXIT and report by
 * exit status or standard error. The complete run uses a fake clock and a scripted console, which
 * makes its output predictable.
 */
#include "driver/entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/console.h"
#include "base/run_settings.h"
#include "driver/run_config.h"
#include "driver/start_up.h"
#include "support/kivo_run.h"

namespace {

using testing::ExitedWithCode;

TEST(DefaultConfigName, BaseNameWithCfg) {
  struct Case {
    const char* program;
    const char* want;
  };
  // Both kinds of slash end the folder part, and just the last extension is replaced: "run.x.y"
  // gives "run.x.cfg", while the point in "/a.b" plays no part.
  const Case cases[] = {
      {"kivo", "kivo.cfg"},          {"./kivo", "kivo.cfg"},
      {"/usr/bin/kivo", "kivo.cfg"}, {"C:\\KIVO\\KIVO.EXE", "KIVO.cfg"},
      {"/a.b/run.x.y", "run.x.cfg"}, {"", ".cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(DefaultConfigName(c.program), c.want);
  }
}

long g_fake_now = 100;
// Each reading is 5 seconds after the one before, so a run that reads the clock at 100 and next at
// 105 reports 5 seconds.
long FakeClock() {
  long now = g_fake_now;
  g_fake_now += 5;
  return now;
}

// A whole run changes program-wide state, so it runs in a child process of its
// own; the child checks what the run printed and exits 0 when all is as it should be.
void RunAndCheckTimeReport() {
  std::string dir = MakeTempDir();
  WriteMinimalRun(dir);
  if (chdir(dir.c_str()) != 0) std::exit(2);
  SetWallClock(FakeClock);
  ScopedConsole scoped;
  char arg0[] = "kivo";
  char* argv[] = {arg0, nullptr};
  testing::internal::CaptureStdout();
  int status = KivoMain(1, argv);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  SetWallClock(nullptr);
  // The process leaves the folder before removing it, since it is the current one.
  if (chdir("/") != 0) std::exit(2);
  RemoveTree(dir);
  bool ok = true;
  // A failed check is noted and the rest still run, so one child reports all that went wrong.
  auto check = [&](bool cond, const char* what) {
    if (!cond) std::fprintf(stderr, "failed: %s\n", what);
    ok = ok && cond;
  };
  check(status == 0, "status 0");
  check(out.starts_with("Config file: kivo.cfg\n"), "starts with the config file line");
  check(out.ends_with("Total execution time: 5 seconds\n"), "ends with the time report");
  check(scoped.console.output.starts_with("<cls>"), "the screen is cleared first");
  check(std::get_new_handler() == &OutOfMemoryHandler, "the out-of-memory handler is installed");
  if (!ok) std::fprintf(stderr, "standard output was:\n%s", out.c_str());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and flushes no streams, hence the flush of standard
  // error just before.
  std::_Exit(ok ? 0 : 1);
}

TEST(KivoMainDeathTest, CompletedRunReportsItsTime) {
  EXPECT_EXIT(RunAndCheckTimeReport(), ExitedWithCode(0), "");
}

// Traps are switched on first, so the divisions would kill the child if masking did nothing. The
// volatile zero keeps them from being worked out at compile time. Status 7 means infinity and NaN
// came out, 8 that they did not.
TEST(StartUpDeathTest, FloatingPointExceptionsDoNotTrap) {
  EXPECT_EXIT(
      {
        feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
        MaskFloatingPointExceptions();
        volatile float zero = 0.0f;
        float inf = 1.0f / zero;
        float nan = zero / zero;
        std::exit(std::isinf(inf) && std::isnan(nan) ? 7 : 8);
      },
      ExitedWithCode(7), "");
}

// EXPECT_EXIT matches standard error alone, so the child points standard output there too. The
// anchors at both ends make the pattern cover the whole text.
TEST(StartUpDeathTest, OutOfMemoryWarning) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        OutOfMemoryHandler();
      },
      ExitedWithCode(1),
      "^\nkivo ran out of memory: the model's arrays, series and stores did not fit in the "
      "memory the system allows it\\. Close other programs, raise the limit \\(ulimit -v\\) or "
      "run a smaller model, and run again\\.\n"
      "\n\nWARNING!!\n"
      "Only 0 bytes left when trying to allocate memory\\.\n"
      "Check your memory available using the DOS mem command\n"
      "You need at least 350 K available to run this program\\.\n"
      "Try taking out some TSR's or device drivers to make more memory available\\.\n$");
}

}  // namespace
