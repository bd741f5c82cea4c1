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

#include "e2e/model_fixture.h"
#include "images/bank_image.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"
#include "support/sanitizer_log.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::ReadFile;
using model_e2e::WriteText;

struct Ended {
  int status = -1;  // exit status, or 128 + the signal that killed it
  std::string out;
};

// Waits until the run's record is there: the run has begun. The start of a
// run is mostly the copies of its stores; the years come after.
void WaitForTheRecord(const std::string& dir) {
  const std::string record = dir + "/kivo-run.json";
  for (int i = 0; i < 100000 && access(record.c_str(), F_OK) != 0; ++i) usleep(100);
}

// Runs kivo in `dir`, standard input /dev/null; sends `sig` after `delay`
// from the moment the run has begun (never when delay is negative).
Ended RunAndSignal(const std::string& dir, std::chrono::microseconds delay, int sig) {
  std::remove((dir + "/kivo-run.json").c_str());
  pid_t pid = StartDetached(
      dir,
      [](void*) {
        execl(KIVO_BIN, KIVO_BIN, "run.cfg", static_cast<char*>(nullptr));
        return 127;
      },
      nullptr);
  if (delay.count() >= 0) {
    WaitForTheRecord(dir);
    usleep(static_cast<useconds_t>(delay.count()));
    kill(pid, sig);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Ended e;
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  e.out = ReadFile(dir + "/out.txt");
  CheckChildForSanitizerReport("kivo", status, e.out);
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
  // The longest of three whole runs, from the moment each has begun, sets the
  // range of the moments.
  std::chrono::microseconds took(0);
  for (int i = 0; i < 3; ++i) {
    restore();
    std::remove(m.Path("kivo-run.json").c_str());
    pid_t pid = StartDetached(
        m.dir,
        [](void*) {
          execl(KIVO_BIN, KIVO_BIN, "run.cfg", static_cast<char*>(nullptr));
          return 127;
        },
        nullptr);
    WaitForTheRecord(m.dir);
    auto began = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(pid, &status, 0);
    took = std::max(took, std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - began));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(m.Path("out.txt"));
  }
  const std::string vamSolved = ReadFile(m.Path("model.vam"));
  const size_t record = 4 * static_cast<size_t>(m.layout.nnpy());
  const size_t start = static_cast<size_t>(m.layout.startpsn());
  ASSERT_EQ(vamSolved.size(), start + record * m.layout.years());

  std::mt19937 random(17);
  std::uniform_int_distribution<long> moment(0, took.count());
  int between = 0;
  // Twenty tries, and more while fewer than three have landed between years
  // (on a loaded machine the moments drift out of the run).
  for (int i = 0; i < 20 || (between < 3 && i < 100); ++i) {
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
      // Completed, or ended by the signal as its stores were put in place.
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

// The years of a `vam show` or `bank show` table whose value is given: not
// missing ("-") and not 0.
std::vector<std::string> YearsWithValues(const std::string& table) {
  std::vector<std::string> years;
  size_t at = table.find('\n');
  while (at != std::string::npos && at + 1 < table.size()) {
    size_t end = table.find('\n', at + 1);
    std::string line = table.substr(at + 1, end - at - 1);
    std::string value = line.substr(line.find_last_of(' ') + 1);
    if (value != "-" && value != "0") years.push_back(line.substr(0, 4));
    at = end;
  }
  return years;
}

int RunWithoutAReader(void* arg) {
  int* pipeEnds = static_cast<int*>(arg);
  close(pipeEnds[0]);
  dup2(pipeEnds[1], 1);
  close(pipeEnds[1]);
  execl(KIVO_BIN, KIVO_BIN, "kivo.cfg", static_cast<char*>(nullptr));
  return 127;
}

// Standard output's reader gone (kivo | head) during a run that writes to the
// console: the run ends between years as an interrupt does, and the macro
// bank holds the series of every year the VAM file holds.
TEST(Interrupt, AReaderThatGoesAwayEndsTheRunBetweenYears) {
  const std::string dir = MakeTempDir();
  std::string err;
  ASSERT_TRUE(MakeSampleFolder(dir, &err)) << err;
  // A fix whose expression names an unknown series prints at the console
  // from 2025 on, each time flushing standard output first.
  WriteFile(dir, "f.txt", "pce 3 e 2025-2035 - - - - - - - - - - - \"pce3 * nosuch\"\n");
  ASSERT_EQ(
      RunDataTool(dir, {"fixbank", "compile", "f.txt", "hist.vam", "--output", "fixes"}).status, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  pid_t pid = StartDetached(dir, RunWithoutAReader, pipeEnds);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  CheckChildForSanitizerReport("kivo", status);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  const std::vector<std::string> solved =
      YearsWithValues(RunDataTool(dir, {"vam", "show", "hist.vam", "out:1", "--from", "2020"}).out);
  const std::vector<std::string> stored =
      YearsWithValues(RunDataTool(dir, {"bank", "show", "hist", "gdp", "--from", "2020"}).out);
  ASSERT_FALSE(solved.empty());
  EXPECT_LT(solved.size(), 16u) << "the run stopped before its last year";
  EXPECT_EQ(stored, solved);
  RemoveTree(dir);
}

// Standard input a pipe that stays open and never delivers: the end-of-run
// pause waits on it, and SIGTERM ends that wait and the program, with the
// status of the signal.
TEST(Interrupt, ASignalEndsAWaitForAKeyThatNeverComes) {
  ModelFolder m(3);
  m.lastYear = 2000;
  m.Write();
  int writeEnd = -1;
  pid_t pid = StartKivoOnPipe(m.dir, "run.cfg", &writeEnd);
  ASSERT_TRUE(WaitForFileText(m.Path("out.txt"), "Tap a key", 30)) << ReadFile(m.Path("out.txt"));
  ASSERT_NE(ReadFile(m.Path("out.txt")).find("The run has finished."), std::string::npos)
      << ReadFile(m.Path("out.txt"));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended without a key";
  kill(pid, SIGTERM);
  const bool ended = WaitOrKill(pid, 10, &status);
  close(writeEnd);
  ASSERT_TRUE(ended) << "the wait went on after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

}  // namespace
