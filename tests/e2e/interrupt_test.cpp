// SIGTERM and SIGINT at random moments of a run: each run ends completed, by
// the signal before it began, or with 143 / 130 and its message between
// years; every year of the VAM file is then either as it was or as a whole
// run writes it, and the macro bank reads back whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "bank_image.h"
#include "e2e/model_fixture.h"
#include "support/kivo_run.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::ReadFile;
using model_e2e::WriteText;

struct Ended {
  int status = -1;  // exit status, or 128 + the signal that killed it
  std::string out;
};

// Runs kivo in `dir`, standard input /dev/null; sends `sig` after `delay`
// (never when delay is negative).
Ended RunAndSignal(const std::string& dir, std::chrono::microseconds delay, int sig) {
  pid_t pid = StartDetached(
      dir,
      [](void*) {
        execl(KIVO_BIN, KIVO_BIN, "run.cfg", static_cast<char*>(nullptr));
        return 127;
      },
      nullptr);
  if (delay.count() >= 0) {
    usleep(static_cast<useconds_t>(delay.count()));
    kill(pid, sig);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Ended e;
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  e.out = ReadFile(dir + "/out.txt");
  return e;
}

TEST(Interrupt, ASignalNeverLeavesAHalfWrittenYear) {
  ModelFolder m(40);
  m.Write();
  const std::string vamBefore = ReadFile(m.Path("model.vam"));
  const std::string bnk = ReadFile(m.Path("macro.bnk"));
  const std::string ind = ReadFile(m.Path("macro.ind"));
  auto restore = [&] {
    WriteText(m.Path("model.vam"), vamBefore);
    WriteText(m.Path("macro.bnk"), bnk);
    WriteText(m.Path("macro.ind"), ind);
  };
  // The longest of three whole runs sets the range of the moments.
  std::chrono::microseconds took(0);
  for (int i = 0; i < 3; ++i) {
    restore();
    auto began = std::chrono::steady_clock::now();
    Ended clean = RunAndSignal(m.dir, std::chrono::microseconds(-1), 0);
    took = std::max(took, std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - began));
    ASSERT_EQ(clean.status, 0) << clean.out;
  }
  const std::string vamSolved = ReadFile(m.Path("model.vam"));
  const size_t record = 4 * static_cast<size_t>(m.layout.nnpy());
  const size_t start = static_cast<size_t>(m.layout.startpsn());
  ASSERT_EQ(vamSolved.size(), start + record * m.layout.years());

  std::mt19937 random(17);
  // Signals in the first quarter mostly come before the handler is in place.
  std::uniform_int_distribution<long> moment(took.count() / 4, took.count());
  int between = 0;
  for (int i = 0; i < 20; ++i) {
    const int sig = i % 2 == 0 ? SIGTERM : SIGINT;
    const long delay = moment(random);
    SCOPED_TRACE(testing::Message() << "try " << i << ", signal " << sig << " after " << delay
                                    << " us of " << took.count());
    restore();
    Ended e = RunAndSignal(m.dir, std::chrono::microseconds(delay), sig);
    if (e.status == 128 + sig && e.out.find("The run was interrupted") != std::string::npos) {
      ++between;
      EXPECT_TRUE(e.out.find("The run has finished.") == std::string::npos) << e.out;
    } else {
      // Completed, or ended by the signal before its handler was in place.
      EXPECT_TRUE(e.status == 0 || e.status == 128 + sig) << e.status << "\n" << e.out;
    }
    std::string vam = ReadFile(m.Path("model.vam"));
    ASSERT_EQ(vam.size(), vamSolved.size());
    EXPECT_TRUE(vam.compare(0, start, vamSolved, 0, start) == 0 ||
                vam.compare(0, start, vamBefore, 0, start) == 0)
        << "the header";
    for (int y = 0; y < m.layout.years(); ++y) {
      size_t at = start + record * static_cast<size_t>(y);
      bool as_before = vam.compare(at, record, vamBefore, at, record) == 0;
      bool solved = vam.compare(at, record, vamSolved, at, record) == 0;
      EXPECT_TRUE(as_before || solved) << "year " << ModelFolder::kVamFirst + y;
    }
    VeskBankImage bank;
    std::string err;
    std::string b = ReadFile(m.Path("macro.bnk")), x = ReadFile(m.Path("macro.ind"));
    EXPECT_TRUE(DecodeVeskBank(std::vector<uint8_t>(b.begin(), b.end()),
                               std::vector<uint8_t>(x.begin(), x.end()), "macro", &bank, &err))
        << err;
  }
  // Moments fall inside the run, even on a loaded machine.
  EXPECT_GE(between, 3);
}

}  // namespace
