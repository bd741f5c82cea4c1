// The stores of a run are worked on as copies and put in place on every way
// out the program controls; before a folder's first run they are kept as
// NAME.orig; one run at a time; --check, --eval and a run that stops at
// start-up write nothing; a run killed outright leaves the stores as they
// were, and the next run says so and gives the results of a clean run.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/run_record_file.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

using Files = std::map<std::string, std::string>;

// Every file of `dir` (not its folders) with its bytes; a lock file holds
// the line of its last holder, and counts by its name only.
Files Snapshot(const std::string& dir) {
  Files files;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return files;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
    if (e->d_type == DT_REG) files[name] = lock ? "" : ReadFileText(dir + "/" + name);
  }
  closedir(d);
  return files;
}

// The names in `files` that hold `part`.
std::vector<std::string> Named(const Files& files, const std::string& part) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    if (name.find(part) != std::string::npos) names.push_back(name);
  }
  return names;
}

RunRecordData Record(const std::string& dir) {
  RunRecordData r;
  std::string err;
  EXPECT_TRUE(ReadRunRecord(dir + "/kivo-run.json", &r, &err)) << err;
  return r;
}

// Starts kivo CONFIG with `args` in `dir` (standard input /dev/null, output
// to dir/out.txt); returns its pid.
int StartKivo(const std::string& dir, std::vector<std::string> args) {
  static std::vector<std::string> argsOfChild;
  argsOfChild = std::move(args);
  return StartDetached(
      dir,
      [](void*) {
        std::vector<char*> argv = {const_cast<char*>(KIVO_BIN)};
        for (std::string& a : argsOfChild) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(KIVO_BIN, argv.data());
        return 127;
      },
      nullptr);
}

int ExitStatus(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

const char* const kStores[] = {"hist.vam", "hist.bnk", "hist.ind"};

class RunStores : public SampleFolderTest {
 protected:
  KivoResult Run(std::vector<std::string> args = {"kivo.cfg"}, const std::string& keys = "") {
    KivoRun run;
    run.args = std::move(args);
    run.keys = keys;
    KivoResult r = RunKivo(dir_, run);
    EXPECT_FALSE(r.timed_out);
    return r;
  }
  Files Stores() const {
    Files files;
    for (const char* s : kStores) files[s] = File(s);
    return files;
  }
};

TEST_F(RunStores, EscAtTheEndPauseFinishesTheRecordAndTheOriginalsStay) {
  const Files original = Stores();
  KivoResult escaped = Run({"kivo.cfg"}, "\x1b");
  ASSERT_EQ(escaped.status, 1) << escaped.out << escaped.err;
  ASSERT_NE(escaped.out.find("The run has finished."), std::string::npos) << escaped.out;
  RunRecordData r = Record(dir_);
  EXPECT_EQ(r.state, "finished");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.reason, "escape");
  EXPECT_EQ(r.lastYearWritten, r.configuration.lastYear);
  const Files solved = Stores();
  for (const char* s : kStores) {
    EXPECT_EQ(File(std::string(s) + ".orig"), original.at(s)) << s;
    EXPECT_EQ(File(std::string(s) + ".bak"), original.at(s)) << s;
  }
  EXPECT_NE(solved.at("hist.vam"), original.at("hist.vam"));
  EXPECT_TRUE(Named(Snapshot(dir_), ".work-").empty());

  // The next run knows the VAM file holds results, finds nothing unfinished,
  // and the originals stay while the backup moves on.
  KivoResult next = Run();
  ASSERT_EQ(next.status, 0) << next.out;
  EXPECT_NE(next.out.find("Note: hist.vam holds the results of the run of "), std::string::npos)
      << next.out;
  EXPECT_EQ(next.out.find("did not finish"), std::string::npos) << next.out;
  for (const char* s : kStores) {
    EXPECT_EQ(File(std::string(s) + ".orig"), original.at(s)) << s;
    EXPECT_EQ(File(std::string(s) + ".bak"), solved.at(s)) << s;
  }
}

TEST_F(RunStores, SigtermMidRunPutsTheYearsWrittenInPlace) {
  // A fix whose expression ends with an operator asks the console for the
  // rest in 2025; on a pipe that delivers nothing the run waits there, so the
  // signal lands mid-run however fast or loaded the machine is.
  WriteFile(dir_, "wait.txt", "pce 3 e 2025 - \"pce3 *\"\n");
  ASSERT_EQ(
      RunDataTool(dir_, {"fixbank", "compile", "wait.txt", "hist.vam", "--output", "fixes"}).status,
      0);
  const Files original = Stores();
  int writeEnd = -1;
  const int pid = StartKivoOnPipe(dir_, "kivo.cfg", &writeEnd);
  ASSERT_TRUE(WaitForFileText(dir_ + "/kivo-run.json", "\"lastYearWritten\": 2024", 60));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(WaitOrKill(pid, 10, &status));
  close(writeEnd);
  const std::string out = ReadFileText(dir_ + "/out.txt");
  ASSERT_EQ(ExitStatus(status), 143) << out;
  RunRecordData r = Record(dir_);
  EXPECT_EQ(r.state, "finished");
  EXPECT_EQ(r.exitStatus, 143);
  EXPECT_EQ(r.reason, "signal");
  ASSERT_TRUE(r.lastYearWritten.has_value());
  EXPECT_EQ(*r.lastYearWritten, 2025);  // the year whose fix waited completes
  EXPECT_NE(out.find("before year 2026"), std::string::npos) << out;
  // The years written and the macro series are in place; the originals kept.
  EXPECT_NE(File("hist.vam"), original.at("hist.vam"));
  EXPECT_NE(File("hist.bnk"), original.at("hist.bnk"));
  for (const char* s : kStores) EXPECT_EQ(File(std::string(s) + ".orig"), original.at(s)) << s;
  EXPECT_TRUE(Named(Snapshot(dir_), ".work-").empty());
}

TEST_F(RunStores, ASecondRunRefusesWhileTheFirstHoldsTheStores) {
  std::string err;
  const std::string single = MakeTempDir();
  ASSERT_TRUE(MakeSampleFolder(single, &err)) << err;
  KivoRun plain;
  plain.args = {"kivo.cfg"};
  ASSERT_EQ(RunKivo(single, plain).status, 0);

  int writeEnd = -1;
  const int first = StartKivoOnPipe(dir_, "kivo.cfg", &writeEnd);
  ASSERT_TRUE(WaitForFileText(dir_ + "/out.txt", "The run has finished.", 120));
  const Files waiting = Snapshot(dir_);
  KivoRun second;
  second.args = {"kivo.cfg"};
  second.timeout_seconds = 10;
  KivoResult refused = RunKivo(dir_, second);
  EXPECT_FALSE(refused.timed_out);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find(" is in use by kivo (process " + std::to_string(first)),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("Spin Iter"), std::string::npos);
  // It wrote nothing: not even its record.
  Files after = Snapshot(dir_);
  after.erase("out.txt");
  Files before = waiting;
  before.erase("out.txt");
  EXPECT_EQ(after, before);

  close(writeEnd);
  int status = 0;
  ASSERT_TRUE(WaitOrKill(first, 60, &status));
  EXPECT_EQ(ExitStatus(status), 0);
  for (const char* s : kStores) {
    EXPECT_EQ(File(s), ReadFileText(single + "/" + s)) << s;
  }
  RemoveTree(single);
}

TEST_F(RunStores, CheckEvalAndAStoppedStartUpWriteNothing) {
  ASSERT_EQ(Run().status, 0);
  WriteFile(dir_, "fixes.csv", "year,kind,fix,variable,target,type,before,after,factor\n1,x\n");
  const Files before = Snapshot(dir_);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"kivo.cfg", "--check"}, -1},  // warnings or not: only the files count
      {{"kivo.cfg", "--eval", "gdp"}, 0},
      {{"kivo.cfg", "--eval", "@nosuch(gdp"}, -1},
      {{"nobank.cfg", "--fix-log", "fixes.csv"}, 1},
  };
  // The same run but for a misspelt macro bank: it stops at start-up.
  std::string config = File("kivo.cfg");
  const size_t at = config.find("hist\n", config.find("Macro bank;"));
  ASSERT_NE(at, std::string::npos) << config;
  config.replace(at, 4, "hsit");
  WriteFile(dir_, "nobank.cfg", config);
  Files expected = before;
  expected["nobank.cfg"] = config;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    KivoResult r = Run(c.args);
    if (c.status >= 0) {
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
    }
    EXPECT_EQ(Snapshot(dir_), expected);
  }
  // The coefficient files are read before the run begins: without them it
  // stops with status 3 and writes nothing either.
  std::remove((dir_ + "/heart.dim").c_str());
  expected.erase("heart.dim");
  EXPECT_EQ(Run().status, 3);
  EXPECT_EQ(Snapshot(dir_), expected);
}

// What a run finds of one that died: "running", its stores untouched and its
// working copies to remove (the .bak kept); "committing", its working copies
// to put in place first.
TEST_F(RunStores, ARunSettlesWhatADeadRunLeft) {
  ASSERT_EQ(Run().status, 0);
  const std::string solved = File("hist.vam"), backup = File("hist.vam.bak");
  const std::string dead = File("hist.vam.orig");  // what the dead run's copy holds
  struct Case {
    const char* state;
    const char* says;
  };
  const Case cases[] = {
      {"running", "did not finish: it stopped after writing 2012."},
      {"committing", "stopped while putting its results in place; put in place: hist.vam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    WriteFile(dir_, "hist.vam", solved);
    WriteFile(dir_, "hist.vam.bak", backup);
    WriteFile(dir_, "hist.vam.work-4242", dead);
    RunRecordData r = Record(dir_);
    r.state = c.state;
    r.exitStatus.reset();
    r.pid = 4242;
    r.lastYearWritten = 2012;
    r.working = {{"hist.vam", "hist.vam.work-4242"}};
    std::string err;
    ASSERT_TRUE(WriteRunRecord(dir_ + "/kivo-run.json", r, &err)) << err;
    KivoResult next = Run();
    ASSERT_EQ(next.status, 0) << next.out;
    EXPECT_NE(next.out.find(c.says), std::string::npos) << next.out;
    EXPECT_EQ(File("hist.vam.work-4242"), "");
    // A dead "running" run changed nothing, so the backup stays the copy of
    // before the last run that finished; after "committing" it is the dead
    // run's result, put in place before this run began.
    EXPECT_EQ(File("hist.vam.bak"), c.state == std::string("running") ? backup : dead);
    EXPECT_EQ(Record(dir_).state, "finished");
  }
}

// Run, run again, ESC at the end pause, SIGTERM mid-run, SIGKILL mid-run:
// kivo-data restore puts back the stores of before the first run, and with
// --last those of before the last run that changed them.
TEST_F(RunStores, RestoreAfterEveryWayARunEnds) {
  const Files original = Stores();
  ASSERT_EQ(Run().status, 0);
  ASSERT_EQ(Run().status, 0);
  ASSERT_EQ(Run({"kivo.cfg"}, "\x1b").status, 1);
  const Files beforeLast = Stores();
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    std::remove((dir_ + "/kivo-run.json").c_str());
    const int pid = StartKivo(dir_, {"kivo.cfg"});
    ASSERT_TRUE(WaitForFileText(dir_ + "/kivo-run.json", "\"lastYearWritten\": 2", 60));
    kill(pid, sig);
    int status = 0;
    ASSERT_TRUE(WaitOrKill(pid, 10, &status));
    EXPECT_EQ(ExitStatus(status), 128 + sig);
  }
  DataToolResult last = RunDataTool(dir_, {"restore", ".", "--last"});
  ASSERT_EQ(last.status, 0) << last.out << last.err;
  EXPECT_TRUE(Stores() == beforeLast);
  DataToolResult first = RunDataTool(dir_, {"restore", "."});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_TRUE(Stores() == original);
  EXPECT_TRUE(Named(Snapshot(dir_), ".work-").empty());
}

TEST_F(RunStores, OutRunsOnCopiesAndTwoFreshTargetsAgree) {
  const Files before = Snapshot(dir_);
  ASSERT_EQ(Run({"kivo.cfg", "--out", "one"}).status, 0);
  KivoResult two = Run({"kivo.cfg", "--out", "two"});
  ASSERT_EQ(two.status, 0) << two.out;
  EXPECT_EQ(Snapshot(dir_), before);
  for (const char* s : kStores) {
    EXPECT_NE(File(std::string("one/") + s), "") << s;
    EXPECT_EQ(File(std::string("one/") + s), File(std::string("two/") + s)) << s;
  }
  EXPECT_EQ(Record(dir_ + "/one").reason, "completed");
  // A run into the same folder again starts from the folder's stores, not
  // from the results there; one stopped at start-up leaves the folder usable.
  ASSERT_EQ(Run({"kivo.cfg", "--out", "one"}).status, 0);
  for (const char* s : kStores) {
    EXPECT_EQ(File(std::string("one/") + s), File(std::string("two/") + s)) << s;
  }
  ASSERT_EQ(Run({"kivo.cfg", "--out", "three", "--fix-log", "/nosuch/log"}).status, 1);
  EXPECT_EQ(Run({"kivo.cfg", "--out", "three"}).status, 0);
  // A folder holding something else is refused.
  ASSERT_EQ(mkdir((dir_ + "/other").c_str(), 0777), 0);
  WriteFile(dir_, "other/notes.txt", "mine\n");
  KivoResult refused = Run({"kivo.cfg", "--out", "other"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("give --out a new or an empty folder"), std::string::npos)
      << refused.out;
}

TEST_F(RunStores, AFixLogThatCannotBeWrittenOrReadEndsTheRunAsItShould) {
  struct Case {
    const char* log;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"/dev/full", 1, "Cannot write the fix log /dev/full: No space left on device"},
      {"/dev/null", 0, "The run has finished."},
      // Standard output is a pipe here: the record names it and never reads it.
      {"/dev/stdout", 0, "year,kind,fix,variable,target,type,before,after,factor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    KivoResult r = Run({"kivo.cfg", "--fix-log", c.log, "--no-backup"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    RunRecordData record = Record(dir_);
    EXPECT_EQ(record.exitStatus, c.status);
  }
}

// SIGKILL at random moments of a 200-sector, 40-year run: the stores stay as
// they were until the run puts them in place, and the next run, which says
// what it found, gives the results of a clean run. KIVO_KILLS sets the number
// of kills (3 by default).
TEST(RunStoresKilled, SigkillLeavesTheStoresAsTheyWere) {
  const std::string dir = MakeTempDir();
  DataToolResult made = RunDataTool(dir, {"generate", "m", "--sectors", "200", "--years", "40"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string m = dir + "/m";
  const Files pristine = Snapshot(m);
  auto restore = [&] {
    for (const auto& [name, bytes] : Snapshot(m)) {
      if (pristine.count(name) == 0) std::remove((m + "/" + name).c_str());
    }
    for (const auto& [name, bytes] : pristine) WriteFile(m, name, bytes);
  };
  auto stores = [&] {
    Files s;
    for (const char* name : kStores) s[name] = ReadFileText(m + "/" + name);
    return s;
  };
  auto started = std::chrono::steady_clock::now();
  int status = 0;
  const int clean = StartKivo(m, {"kivo.cfg"});
  ASSERT_TRUE(WaitOrKill(clean, 120, &status));
  ASSERT_EQ(ExitStatus(status), 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const Files solved = stores();
  Files before;
  for (const char* name : kStores) before[name] = pristine.at(name);

  const char* kills = std::getenv("KIVO_KILLS");
  const int tries = kills != nullptr ? std::atoi(kills) : 3;
  std::mt19937 random(24);
  std::uniform_int_distribution<long> moment(0, took.count());
  std::map<std::string, int> states;  // what the kills met, for the log
  for (int i = 0; i < tries; ++i) {
    const long delay = moment(random);
    SCOPED_TRACE(testing::Message() << "kill after " << delay << " us of " << took.count());
    restore();
    const int pid = StartKivo(m, {"kivo.cfg"});
    usleep(static_cast<useconds_t>(delay));
    kill(pid, SIGKILL);
    ASSERT_TRUE(WaitOrKill(pid, 60, &status));
    RunRecordData r;
    std::string err;
    const bool recorded = ReadRunRecord(m + "/kivo-run.json", &r, &err);
    const bool placing = recorded && (r.state == "committing" || r.state == "finished");
    ++states[recorded ? r.state : "start-up"];
    if (!placing) {
      EXPECT_EQ(stores(), before);
    }
    KivoRun next;
    next.args = {"kivo.cfg"};
    KivoResult again = RunKivo(m, next);
    ASSERT_EQ(again.status, 0) << again.out;
    if (recorded && r.state == "running") {
      EXPECT_NE(again.out.find("did not finish"), std::string::npos) << again.out;
    }
    if (!placing) {
      EXPECT_EQ(stores(), solved);
    }
    EXPECT_TRUE(Named(Snapshot(m), ".work-").empty());
  }
  for (const auto& [state, count] : states) std::printf("killed in %s: %d\n", state.c_str(), count);
  RemoveTree(dir);
}

}  // namespace
