#include "support/sanitizer_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// The test program itself: its own reports go to standard error as usual, but
// a child forked without exec (which keeps these options) ends with the same
// status as an exec'd one.
extern "C" const char* __asan_default_options() {
  return "exitcode=97";
}
extern "C" const char* __ubsan_default_options() {
  return "exitcode=97:print_stacktrace=1";
}

namespace {

// The report folder of this test process, made at start-up and named in the
// options every child inherits through the environment.
class SanitizerLog {
 public:
  SanitizerLog() : owner_(getpid()) {
    char pattern[] = "/tmp/kivo_sanitizer_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    const std::string ours = "exitcode=" + std::to_string(kSanitizerExitCode) +
                             ":halt_on_error=1:log_path=" + dir_ + "/report";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      // Options already set stay in force unless ours name them too.
      const char* set = std::getenv(name);
      std::string value = set != nullptr && *set != '\0' ? std::string(set) + ":" + ours : ours;
      if (std::string(name) == "UBSAN_OPTIONS") value += ":print_stacktrace=1";
      setenv(name, value.c_str(), 1);
    }
  }
  ~SanitizerLog() {
    // A forked child that ends through exit runs this too; only the owner cleans up.
    if (getpid() != owner_) return;
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  std::string Take() {
    std::string reports;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      reports += entry.path().filename().string() + ":\n" + text.str();
      std::filesystem::remove(entry.path(), error);
    }
    return reports;
  }

 private:
  pid_t owner_;
  std::string dir_;
};

SanitizerLog& TheLog() {
  static SanitizerLog log;
  return log;
}

// Fails a test after whose run a child's report is in the folder. The end
// events reach the listeners in reverse order, so this runs before the
// printer reports the test's result.
class ReportCheck : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    std::string reports = TheLog().Take();
    if (!reports.empty())
      ADD_FAILURE() << "a program the test ran made a sanitizer report:\n" << reports;
  }
};

// The environment must be in place before the first child starts.
[[maybe_unused]] const bool kInstalled = [] {
  TheLog();
  testing::UnitTest::GetInstance()->listeners().Append(new ReportCheck);
  return true;
}();

}  // namespace

std::string TakeSanitizerReports() {
  return TheLog().Take();
}

void CheckChildForSanitizerReport(const std::string& what, int waitStatus,
                                  const std::string& output) {
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kSanitizerExitCode) {
    ADD_FAILURE() << what << " ended with the status of a sanitizer report (" << kSanitizerExitCode
                  << "):\n"
                  << output;
    return;
  }
  for (const char* report : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
    if (output.find(report) != std::string::npos) {
      ADD_FAILURE() << what << " made a sanitizer report:\n" << output;
      return;
    }
  }
}
