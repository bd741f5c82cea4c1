// Sanitizer reports of the programs the tests start. A sanitizer ends a
// program with status 1 by default, the programs' own fatal status, so a test
// expecting 1 would pass on a report. Every child the tests start therefore
// inherits options that end it with kSanitizerExitCode at the first report.
// AddressSanitizer and LeakSanitizer write their reports to a folder of this
// test process, and each test fails when a report appeared there during it;
// UndefinedBehaviorSanitizer (GCC's runs as a plugin and writes to standard
// error whatever log_path says) is found by its status and its text in the
// child's output. Without a sanitizer build the options are ignored.
#pragma once

#include <string>

constexpr int kSanitizerExitCode = 97;

// The reports the children wrote since the last call (removed once read),
// "" when there were none. For a test that expects a report; every other
// test is checked after its end.
std::string TakeSanitizerReports();

// Fails the current test when the child `what` ended with kSanitizerExitCode
// (`waitStatus` as waitpid gives it) or `output` holds a sanitizer report.
void CheckChildForSanitizerReport(const std::string& what, int waitStatus,
                                  const std::string& output = "");
