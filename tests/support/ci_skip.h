// Skips of tests that need something of the machine (a browser, GNU parallel,
// a tmpfs, Eigen). In CI (CI=true) everything they need is installed, so
// there such a test fails with the reason instead of skipping.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Skips the calling test with `why`, or fails it under CI=true.
#define SKIP_OUTSIDE_CI(why)                                                               \
  do {                                                                                     \
    if (InCi()) FAIL() << why << " (CI=true, where .ci/run installs what the tests need)"; \
    GTEST_SKIP() << why;                                                                   \
  } while (0)
