// Seeded runs and replications of the sample model with drawn coefficients:
// kivo --seed, kivo-data replicate (locally, through GNU parallel, after a
// failure) and kivo-data summarize.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/chromium.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/pty_run.h"
#include "support/sample_folder.h"
#include "support/sanitizer_log.h"
#include "support/workbook_dump.h"

namespace {

namespace fs = std::filesystem;

// Every file of a folder with its contents.
// The sample's configuration asks for drawn coefficients: line 14
// (stochastic runs) 1 instead of 0, line 16 (draw coefficients) y instead of n.
bool MakeStochastic(const std::string& dir, std::string* err) {
  // The file is edited in place as one string. Both edits swap one character for another, so the
  // text keeps its length and no other line of the configuration moves.
  std::string config = ReadFileText(dir + "/kivo.cfg");
  for (const char* line : {"Stochastic runs;", "Draw coefficients (y/n);"}) {
    // The search for the line's end starts at the label. If the label is missing, `at` is npos, a
    // search from there finds nothing either, and the test below catches both cases before
    // `config[end - 1]` is touched.
    size_t at = config.find(line);
    size_t end = config.find('\n', at);
    if (at == std::string::npos || end == std::string::npos) {
      *err = std::string("the sample's kivo.cfg has no line ") + line;
      return false;
    }
    // The value is taken to be the last character before the newline: a 0 becomes 1, and anything
    // else becomes y. That suits one pass over an untouched sample; a second pass would turn the 1
    // of the first label into y.
    config[end - 1] = config[end - 1] == '0' ? '1' : 'y';
  }
  // Reached only when both labels were found, so a sample that lacks one keeps its old
  // configuration.
  WriteFile(dir, "kivo.cfg", config);
  return true;
}

// Takes the regular files directly inside the folder and skips subfolders. The map is sorted by
// name, so two snapshots compare equal whatever order the directory is listed in, and a file
// added, removed or changed makes them differ.
std::map<std::string, std::string> FolderContents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = ReadFileText(entry.path().string());
  return files;
}

// Gives the tests one shared stochastic run folder to read and a scratch folder of their own to
// write in. SetUp records the shared folder's files and TearDown compares them again, so a test
// that needs other inputs, or runs kivo itself, must work on a copy.
class Replications : public testing::Test {
 protected:
  // One stochastic sample run folder for the suite, never run itself.
  static void SetUpTestSuite() {
    // RunDir() dereferences root_, so this has to come before the calls below. The sample must
    // also be in place before MakeStochastic, which edits its kivo.cfg.
    root_ = new std::string(MakeTempDir());
    std::string err;
    fs::create_directory(RunDir());
    ASSERT_TRUE(MakeSampleFolder(RunDir(), &err)) << err;
    ASSERT_TRUE(MakeStochastic(RunDir(), &err)) << err;
  }
  static void TearDownTestSuite() {
    // The tree goes first because its path is read from the string that the next line deletes.
    RemoveTree(*root_);
    delete root_;
  }
  void SetUp() override {
    // A new scratch folder for each test lets them reuse names such as "/out" and "/run" without
    // meeting one another's files.
    dir_ = MakeTempDir();
    inputs_ = FolderContents(RunDir());
  }
  void TearDown() override {
    // Nothing writes into the run folder.
    EXPECT_EQ(FolderContents(RunDir()), inputs_);
    // Removed after the comparison above, which is an EXPECT and so does not keep the clean-up
    // from happening.
    RemoveTree(dir_);
  }
  // The path of the shared folder, valid between SetUpTestSuite and TearDownTestSuite, while root_
  // points to a string.
  static std::string RunDir() { return *root_ + "/run"; }

  // Runs kivo with `args` in a fresh copy of the run folder; returns the
  // macro bank it wrote.
  std::string SeededBank(const std::string& name, const std::vector<std::string>& args) {
    // `name` must be new within the test: fs::copy without options copies the files directly in
    // the folder and throws if one of them is already at the destination.
    const std::string copy = dir_ + "/" + name;
    fs::copy(RunDir(), copy);
    KivoRun run;
    run.args = args;
    KivoResult r = RunKivo(copy, run);
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a string. After a failed run the caller still gets whatever the bank holds.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return ReadFileText(copy + "/hist.bnk");
  }

  // Replicates the shared run folder into `out`, with the options of `more` placed after the fixed
  // ones. Without --seed the replications are numbered from seed 1, which several expected
  // messages below rely on.
  DataToolResult Replicate(const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {"replicate", RunDir(), "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    return RunDataTool(dir_, args);
  }

  // The summary as CSV followed by the page of fan charts.
  std::string SummaryCsv(const std::string& out) {
    // The three outputs go beside the replication folder, not into it: for `one` they are one.csv,
    // one.html and one.xlsx. The workbook is written but is not part of the returned text; a test
    // that wants it reads the file itself.
    DataToolResult r =
        RunDataTool(dir_, {"summarize", out, "--series", "gdp,invtot,out:3,out:sum", "--csv",
                           out + ".csv", "--html", out + ".html", "--xlsx", out + ".xlsx"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Joined into one string, so a single comparison of two summaries covers both the numbers and
    // the charts.
    return ReadFileText(out + ".csv") + ReadFileText(out + ".html");
  }

  // Parent of the shared run folder, created in SetUpTestSuite and deleted in TearDownTestSuite.
  static std::string* root_;
  // The running test's scratch folder, also the folder handed to RunDataTool for most commands.
  std::string dir_;
  // The shared folder's files as they were before the test body, for the comparison in TearDown.
  std::map<std::string, std::string> inputs_;
};

std::string* Replications::root_ = nullptr;

// Five runs in separate copies: equal seeds must give the same bank byte for byte, and different
// seeds different banks. The run without --seed must be repeatable too, and must differ from seeds
// 5 and 6.
TEST_F(Replications, SeedReachesTheDraws) {
  const std::string plain = SeededBank("plain", {"kivo.cfg"});
  const std::string again = SeededBank("again", {"kivo.cfg"});
  const std::string five = SeededBank("five", {"kivo.cfg", "--seed", "5"});
  const std::string fiveAgain = SeededBank("five-again", {"kivo.cfg", "--seed", "5"});
  const std::string six = SeededBank("six", {"kivo.cfg", "--seed", "6"});
  // Two empty banks would also compare equal, so the equality below means something only once this
  // holds.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain, again);
  EXPECT_EQ(five, fiveAgain);
  EXPECT_NE(five, plain);
  EXPECT_NE(five, six);
  EXPECT_NE(six, plain);
  // The run record keeps the seed of a seeded run only.
  EXPECT_NE(ReadFileText(dir_ + "/five/kivo-run.json").find("\"seed\": 5"), std::string::npos);
  // Looks for the key with its quotes and no value, so a seed of whatever number in the unseeded
  // record would be caught.
  EXPECT_EQ(ReadFileText(dir_ + "/plain/kivo-run.json").find("\"seed\""), std::string::npos);
}

// Makes the same four replications with one job and with four, then checks the folders, the
// summary in its three formats, and what a second request into a finished folder does.
TEST_F(Replications, SummaryIsTheSameWhateverRanThem) {
  const std::string one = dir_ + "/one", four = dir_ + "/four";
  DataToolResult r = Replicate(one, {"--runs", "4", "--seed", "10", "--jobs", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 replications in " + one + ": 4 complete (0 already were), 0 failed"),
            std::string::npos)
      << r.out;
  // The seeds are the same as above, 11 to 14; only the number of jobs and the folder differ.
  r = Replicate(four, {"--runs", "4", "--seed", "10", "--jobs", "4"});
  ASSERT_EQ(r.status, 0) << r.err;

  // Replication k is the run with seed S + k, in a folder of its own.
  EXPECT_EQ(ReadFileText(one + "/rep-0002/hist.bnk"),
            SeededBank("twelve", {"kivo.cfg", "--seed", "12"}));
  // Seeds 11 and 12 must give different banks; otherwise the equality above could hold for a tool
  // that ignored the seed.
  EXPECT_NE(ReadFileText(one + "/rep-0001/hist.bnk"), ReadFileText(one + "/rep-0002/hist.bnk"));
  const std::string marker = ReadFileText(one + "/rep-0003/replication.done");
  // The prefix is 9 characters for the seed line, 17 for the config line and 7 for "inputs ", 33
  // in all, with each CR LF counted as two. The seed is 10 + 3 = 13.
  EXPECT_EQ(marker.substr(0, 33), "seed 13\r\nconfig kivo.cfg\r\ninputs ") << marker;
  // After the 33 characters of the prefix, 64 more and a final two are expected, 99 in all. The 64
  // are not compared with a known value here.
  EXPECT_EQ(marker.size(), 33u + 64 + 2) << marker;
  EXPECT_NE(ReadFileText(one + "/rep-0003/kivo-run.json").find("\"seed\": 13"), std::string::npos);
  EXPECT_FALSE(fs::exists(one + "/rep-0003/hist.vam.bak"));  // its stores are copies already

  const std::string summary = SummaryCsv(one);
  // The header is 32 characters, its CR LF makes 34, and "gdp," brings it to 38. The first data
  // row is gdp because gdp comes first in the --series list.
  EXPECT_EQ(summary.compare(0, 38, "series,year,n,mean,sd,p5,p50,p95\r\ngdp,"), 0) << summary;
  // One fan chart a column: a band and the median and mean lines.
  const std::string html = ReadFileText(one + ".html");
  // Counts the places where `what` starts. The search resumes one character after the last hit, so
  // it goes forward at each step and ends at npos.
  auto countIn = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  auto count = [&](const std::string& what) { return countIn(html, what); };
  // Four series were asked for: gdp, invtot, out:3 and out:sum. Hence four charts, and eight bands
  // and eight lines at two of each per chart.
  EXPECT_EQ(count("<svg"), 4u);
  EXPECT_EQ(count("class=\"band\""), 8u);  // 5th to 95th and 25th to 75th percentile
  EXPECT_EQ(count("class=\"series\""), 8u);
  // Titled in words with the unit, each with its table by year.
  for (const char* title :
       {">GDP (gdp)</h2>", ">investment (invtot)</h2>", ">output: manufacturing (out:3)</h2>",
        ">output, all sectors (out:sum)</h2>"})
    EXPECT_EQ(count(title), 1u) << title;
  // The unit, the table heading and the forecast-year row are each expected once per chart, so
  // four times on the page.
  EXPECT_EQ(count(">billions at base-year prices</tspan>"), 4u);
  EXPECT_EQ(count("<th class=\"n\">median</th><th class=\"n\">25%</th>"), 4u);
  EXPECT_EQ(count("<tr class=\"forecast\"><td>2019</td><td>forecast year</td>"), 4u);

  // As Chromium lays the page out: the bands of each chart and its table.
  if (const std::string chromium = FindChromium(); !chromium.empty()) {
    // The scratch folder is removed before the status is asserted, so a failing browser does not
    // leave it behind.
    const std::string scratch = MakeTempDir();
    ChromiumResult dom =
        RunChromium(chromium, scratch, one + ".html", {"--window-size=1000,1400", "--dump-dom"});
    RemoveTree(scratch);
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(countIn(dom.out, "<path class=\"band\""), 8u);
    EXPECT_EQ(countIn(dom.out, ">25th to 75th percentile</text>"), 4u);
    EXPECT_EQ(countIn(dom.out, "<table>"), 4u);
    // The charts must keep the order of the --series list, where out:3 stands before out:sum.
    EXPECT_LT(dom.out.find(">output: manufacturing (out:3)</h2>"),
              dom.out.find(">output, all sectors (out:sum)</h2>"));
  }

  // The workbook: the CSV's rows, then a sheet with its chart per column.
  if (HaveWorkbookReader()) {
    DumpedWorkbook book;
    std::string err;
    ASSERT_TRUE(ReadWorkbook(one + ".xlsx", &book, &err)) << err;
    // One sheet with the CSV's rows and one for each of the four series. In that order index 1 is
    // gdp and index 3 is out:3.
    ASSERT_EQ(book.sheets.size(), 5u);
    ExpectSheetHoldsCsv(book.sheets[0], 0, ReadFileText(one + ".csv"));
    // The series is called out:3, but a colon is not allowed in an Excel sheet name, so the sheet
    // has a hyphen instead.
    EXPECT_EQ(book.sheets[3].name, "out-3");
    EXPECT_EQ(book.ChartCount(), 4u);
    ASSERT_EQ(book.sheets[1].charts.size(), 1u);
    EXPECT_EQ(book.sheets[1].charts[0].title, "GDP (gdp)");
    EXPECT_EQ(book.sheets[1].charts[0].series.size(), 6u);  // 5 percentiles and the mean
    // Row 1 holds the column headings, so the 26 years 2010 to 2035 fill rows 2 to 27, and row 1 +
    // 26 must be the year 2035.
    EXPECT_EQ(book.sheets[1].rows[1][4], "s:median");
    EXPECT_EQ(book.sheets[1].rows[1 + 26][0].substr(0, 9), "n:2035.0|");
  }
  EXPECT_NE(html.find("<title>Kivo sample economy, eight sectors: replications</title>"),
            std::string::npos);
  // The two folders have different names and were filled with different job counts, so for the
  // texts to be equal neither may show in the CSV or the page.
  EXPECT_EQ(SummaryCsv(four), summary);

  // Run again, everything is complete and skipped.
  r = Replicate(one, {"--runs", "4", "--seed", "10"});
  // Success although nothing is run: replications that are already complete count towards the
  // requested four.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 complete (4 already were), 0 failed"), std::string::npos) << r.out;
  // Another seed into the same folders is refused, replication by replication.
  r = Replicate(one, {"--runs", "4", "--seed", "11"});
  // With --seed 11 replication 1 would use seed 12, but rep-0001 was made with seed 11. The
  // command must fail rather than keep a replication of another seed under that number.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("replication 1 (seed 12) failed: " + one +
                       "/rep-0001 already holds a replication with seed 11"),
            std::string::npos)
      << r.err;
}

// The emitted job list, run by GNU parallel, must lead to the same summary as letting kivo-data
// run the replications itself.
TEST_F(Replications, GnuParallelRunsTheEmittedJobs) {
  const char* parallel = "/usr/bin/parallel";
  if (access(parallel, X_OK) != 0)
    SKIP_OUTSIDE_CI("GNU parallel is not installed (/usr/bin/parallel)");
  // Names a shell would split or expand: the job lines must quote them.
  const std::string out = dir_ + "/out 'quoted' $HOME";
  const std::string jobs = dir_ + "/jobs.txt";
  // With --emit-jobs the command writes the list of jobs and returns; the replications are left to
  // whoever runs that list.
  DataToolResult r = Replicate(out, {"--runs", "4", "--seed", "10", "--emit-jobs", jobs});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(out));  // nothing runs yet
  KivoRun run;
  // For GNU parallel, --will-cite silences its citation notice, -j 3 runs three jobs at a time and
  // -a reads the jobs from the file.
  run.args = {"--will-cite", "-j", "3", "-a", jobs};
  KivoResult done = RunProgram(parallel, dir_, run);
  ASSERT_EQ(done.status, 0) << done.out << done.err;

  const std::string local = dir_ + "/local";
  r = Replicate(local, {"--runs", "4", "--seed", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both sides used seeds 11 to 14, so the summaries must match although one folder's name holds
  // blanks, quotes and a dollar sign.
  EXPECT_EQ(SummaryCsv(out), SummaryCsv(local));
}

TEST_F(Replications, FailureIsReportedAndRerunFinishesIt) {
  // A kivo that fails for seed 3 (replication 2) and is the real one otherwise.
  const std::string fake = dir_ + "/fake-kivo";
  // The script tests its third argument, which is the seed in a call such as "kivo.cfg --seed 3".
  // For other seeds it execs the real kivo with the arguments unchanged, so kivo's own exit status
  // is what the tool sees.
  WriteFile(dir_, "fake-kivo",
            std::string("#!/bin/sh\nif [ \"$3\" = 3 ]; then echo 'no luck'; exit 4; fi\nexec ") +
                KIVO_BIN + " \"$@\"\n");
  // Without the execute permission the script could not be started, and the failure would be of
  // another kind than the status 4 expected below.
  chmod(fake.c_str(), 0755);
  const std::string out = dir_ + "/out";
  DataToolResult r = Replicate(out, {"--runs", "3", "--seed", "1", "--jobs", "2", "--kivo", fake});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("replication 2 (seed 3) failed: kivo ended with status 4; folder " + out +
                       "/rep-0002, log " + out + "/rep-0002/kivo.log"),
            std::string::npos)
      << r.err;
  // What the program printed on standard output ends up in the log that the failure message names.
  EXPECT_EQ(ReadFileText(out + "/rep-0002/kivo.log"), "no luck\n");
  EXPECT_NE(r.out.find("3 replications in " + out + ": 2 complete (0 already were), 1 failed"),
            std::string::npos)
      << r.out;

  // The summary leaves the incomplete one out and says so.
  r = RunDataTool(dir_, {"summarize", out, "--series", "gdp"});
  // A missing replication is a remark on standard error, not a failure, as long as complete ones
  // remain. RefusedRequests covers a folder with none.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("left out as not complete: rep-0002 (1 of 3 folders)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("2 replications, years 2010-2035"), std::string::npos) << r.out;

  // No --kivo this time, so the failing script is out of play. The two finished replications are
  // kept, and just rep-0002 is run again.
  r = Replicate(out, {"--runs", "3", "--seed", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 complete (2 already were), 0 failed"), std::string::npos) << r.out;
}

TEST_F(Replications, FolderThatCannotTakeTheInputsFails) {
  const std::string out = dir_ + "/out";
  // This also makes `out` and rep-0001 in advance. Neither may count as an error in itself; what
  // fails is writing the input file over a folder of the same name.
  fs::create_directories(out + "/rep-0001/heart.dat");  // a folder where a file must go
  DataToolResult r = Replicate(out, {"--runs", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("replication 1 (seed 1) failed: the run's inputs could not be written "
                       "into its folder; folder " +
                       out + "/rep-0001"),
            std::string::npos)
      << r.err;
  EXPECT_NE(ReadFileText(out + "/rep-0001/kivo.log").find("cannot create ./heart.dat"),
            std::string::npos);
  // One replication that fails must not stop the next: the command ends with 1, yet the second is
  // complete.
  EXPECT_TRUE(fs::exists(out + "/rep-0002/replication.done"));
}

TEST_F(Replications, ChangedInputsAreNotMixedIn) {
  // Works on its own copy, since the test changes an input and TearDown would report that in the
  // shared folder.
  const std::string run = dir_ + "/run", out = dir_ + "/out";
  fs::copy(RunDir(), run);
  DataToolResult r = RunDataTool(dir_, {"replicate", run, "--runs", "1", "--out", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // One added newline is enough: the check is on the file's contents, not on whether the data in
  // it mean something else.
  WriteFile(run, "PCESpread.dat", ReadFileText(run + "/PCESpread.dat") + "\n");
  r = RunDataTool(dir_, {"replicate", run, "--runs", "2", "--out", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("replication 1 (seed 1) failed: " + out +
                       "/rep-0001 was made from other inputs: the files of " + run +
                       " have changed since"),
            std::string::npos)
      << r.err;
  // Replication 2 had no folder yet, so it is made from the changed inputs, while the finished
  // replication 1 is refused and not silently mixed with it.
  EXPECT_TRUE(fs::exists(out + "/rep-0002/replication.done"));
}

TEST_F(Replications, TermStopsTheRunningReplications) {
  // A kivo that would run for a minute.
  const std::string slow = dir_ + "/slow-kivo";
  // Because of exec the sleep replaces the shell, so the process that kivo-data started is the
  // sleep itself.
  WriteFile(dir_, "slow-kivo", "#!/bin/sh\nexec sleep 60\n");
  chmod(slow.c_str(), 0755);
  const std::string out = dir_ + "/out";
  // Forked here because the test needs the command's process id to send it a signal while it is
  // still running.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(KIVO_DATA_BIN, KIVO_DATA_BIN, "replicate", RunDir().c_str(), "--runs", "3", "--jobs", "2",
          "--out", out.c_str(), "--kivo", slow.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without running the exit handlers the child
    // inherited from the test program, and status 127 cannot be mistaken for the expected 143.
    _exit(127);
  }
  // Wait until both children have started, then stop the command.
  for (int i = 0; i < 500 && !(fs::exists(out + "/rep-0002/kivo.log") &&
                               fs::exists(out + "/rep-0001/kivo.log"));
       ++i)
    usleep(10000);
  // The wait above ends after at most about 5 s (500 times 10 ms). This further 0.1 s gives the
  // children time to get from an open log into their sleep.
  usleep(100000);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  CheckChildForSanitizerReport("kivo-data replicate", status);
  ASSERT_TRUE(WIFEXITED(status));
  // 143 is 128 + 15, the number of SIGTERM. The command has to catch the signal and exit with that
  // status; dying of the signal would already fail the WIFEXITED check.
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_FALSE(fs::exists(out + "/rep-0001/replication.done"));
  // With --jobs 2 the third replication was still waiting for a free place, so it must not even
  // have a folder.
  EXPECT_FALSE(fs::exists(out + "/rep-0003"));  // never started
}

TEST_F(Replications, BaselineRunBesideTheSpread) {
  // The deterministic run: the same folder with lines 14 and 16 back at 0 and n.
  const std::string base = dir_ + "/base", out = dir_ + "/out";
  fs::copy(RunDir(), base);
  // Item k of the list is line k of the configuration: the 14th is 0 and the 16th is n, which
  // makes the run deterministic. The macro bank is the 10th.
  WriteFile(base, "kivo.cfg",
            ConfigText({"t", "2010", "2035", "2019", "0", "y", "fixes", "none", "hist.vam", "hist",
                        "32000", "25", "none", "0", "n", "n"}));
  ASSERT_EQ(RunKivo(base).status, 0);
  ASSERT_EQ(Replicate(out, {"--runs", "3"}).status, 0);
  DataToolResult r = RunDataTool(dir_, {"summarize", out, "--series", "gdp", "--baseline", base,
                                        "--csv", dir_ + "/s.csv", "--html", dir_ + "/s.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string csv = ReadFileText(dir_ + "/s.csv");
  // The usual 32-character header, ",baseline" with 9 more and the CR LF give 43.
  EXPECT_EQ(csv.compare(0, 43, "series,year,n,mean,sd,p5,p50,p95,baseline\r\n"), 0) << csv;
  // Up to the forecast year the replications are the deterministic run.
  EXPECT_NE(csv.find("\ngdp,2010,3,1029.582,0,1029.582,1029.582,1029.582,1029.582\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(ReadFileText(dir_ + "/s.html").find("baseline run"), std::string::npos);
  // No remark at all here, since kivo has completed a run in `base`; the next command gives a
  // folder where it has not.
  EXPECT_EQ(r.err, "");
  // A baseline folder where kivo never ran is read, and said to be one.
  r = RunDataTool(dir_, {"summarize", out, "--series", "gdp", "--baseline", RunDir()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "kivo-data: note: the baseline " + RunDir() +
                       " has no kivo-run.json: kivo has not completed a run there, so its forecast "
                       "years hold what the stores held before any run\n");
  // The baseline may also be given as a configuration file. One that cannot be opened is an error,
  // unlike the unrun folder above, which brings just a note.
  r = RunDataTool(dir_, {"summarize", out, "--baseline", dir_ + "/nothing/kivo.cfg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the baseline " + dir_ + "/nothing/kivo.cfg: cannot open"),
            std::string::npos)
      << r.err;
}

TEST_F(Replications, ProgressAtATerminalAndNothingOfKivoThere) {
  // A macro fix bank that is not there: kivo says so on its console, which
  // is the controlling terminal when it has one.
  const std::string run = dir_ + "/run", out = dir_ + "/out";
  fs::copy(RunDir(), run);
  WriteFile(run, "kivo.cfg",
            ConfigText({"t", "2010", "2035", "2019", "0", "y", "fixes", "nomacro", "hist.vam",
                        "hist", "32000", "25", "none", "1", "n", "y"}));
  // The terminal carries the progress line, while the command's standard output goes to stdout.txt
  // in dir_, where the closing counts are read below.
  PtyRun pty = StartOnPty(KIVO_DATA_BIN,
                          {"replicate", run, "--runs", "3", "--jobs", "1", "--out", out}, dir_);
  ASSERT_GE(pty.pid, 0);
  EXPECT_TRUE(ReadUntil(pty, "3 of 3 replications done, 0 failed, about 0 s left")) << pty.screen;
  int status = WaitForEnd(pty);
  ClosePty(pty);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The screen text has been collected since the start, so the progress after the first
  // replication can still be found after the last.
  EXPECT_NE(pty.screen.find("1 of 3 replications done"), std::string::npos) << pty.screen;
  // The replications have no controlling terminal: their console went to the logs.
  EXPECT_EQ(pty.screen.find("Macrofix"), std::string::npos) << pty.screen;
  EXPECT_NE(ReadFileText(out + "/rep-0001/kivo.log").find("Macrofix File nomacro doesn't exist"),
            std::string::npos);
  EXPECT_NE(ReadFileText(dir_ + "/stdout.txt").find("3 complete (0 already were), 0 failed"),
            std::string::npos);
}

TEST_F(Replications, RefusedRequests) {
  // Three copies, each with one setting that replicate refuses: coefficients not drawn, a macro
  // bank named with a folder, and coefficients optimised.
  const std::string deterministic = dir_ + "/deterministic";
  const std::string outside = dir_ + "/outside";
  const std::string optimising = dir_ + "/optimising";
  for (const std::string& d : {deterministic, outside, optimising}) fs::copy(RunDir(), d);
  WriteFile(optimising, "kivo.cfg",
            ConfigText({"t", "2010", "2035", "2019", "0", "y", "fixes", "none", "hist.vam", "hist",
                        "32000", "25", "opt.spc", "1", "n", "y"}));
  WriteFile(deterministic, "kivo.cfg",
            ConfigText({"t", "2010", "2035", "2019", "0", "y", "fixes", "none", "hist.vam", "hist",
                        "32000", "25", "none", "1", "y", "n"}));
  WriteFile(outside, "kivo.cfg",
            ConfigText({"t", "2010", "2035", "2019", "0", "y", "fixes", "none", "hist.vam",
                        "../banks/hist", "32000", "25", "none", "1", "n", "y"}));
  // `err` is a piece of the expected standard error. Status 2 stands for a fault in the options
  // themselves and 1 for one found in the folders, files or programs they name. For the seed
  // limit, 4294967294 + 2 is 4294967296, which is not below the limit.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"replicate", deterministic, "--runs", "2"},
       1,
       deterministic + "/kivo.cfg:14:1: the run does not draw its coefficients, so every "
                       "replication would be the same; set line 14 (stochastic runs) to 1 and "
                       "line 16 (draw coefficients) to y"},
      {{"replicate", outside, "--runs", "2"},
       1,
       outside + "/kivo.cfg:10:1: the macro bank ../banks/hist is named with a folder"},
      {{"replicate", optimising, "--runs", "2"},
       1,
       optimising + "/kivo.cfg:13:1: the run optimises coefficients (opt.spc), which a "
                    "stochastic run excludes; set line 13 to none"},
      {{"replicate", RunDir()}, 2, "give the number of replications with --runs N"},
      {{"replicate", RunDir(), "--runs", "0"}, 2, "--runs must be a whole number from 1"},
      {{"replicate", RunDir(), "--runs", "3", "--only", "4"},
       2,
       "--only must be a whole number from 1 to 3"},
      {{"replicate", RunDir(), "--runs", "2", "--seed", "4294967294"},
       2,
       "--seed plus --runs must stay below 4294967296"},
      {{"replicate", RunDir(), "--runs", "2", "--kivo", "/nonexistent/kivo"},
       1,
       "cannot run /nonexistent/kivo; name the kivo program with --kivo PATH"},
      {{"replicate", dir_ + "/none", "--runs", "2"}, 1, "is not a folder"},
      {{"summarize", dir_}, 1, "holds no complete replication"},
      {{"summarize", dir_ + "/none"},
       1,
       "cannot read the folder " + dir_ +
           "/none: No such file or directory; give the folder that kivo-data replicate wrote"},
      {{"replicate", RunDir(), "--runs", "2", "--config", "other.cfg"},
       1,
       RunDir() + " has no run configuration other.cfg; name it with --config FILE"},
      {{"replicate", RunDir(), "--runs", "2", "--config", RunDir() + "/kivo.cfg"},
       2,
       "--config names the run configuration inside RUNDIR, without a folder"},
      {{"replicate", RunDir(), "--runs", "2", "--out", dir_ + "/a-file"},
       1,
       dir_ + "/a-file is a file, not a folder; give another --out"},
  };
  // Must exist before the loop, as the last case gives it as --out.
  WriteFile(dir_, "a-file", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    DataToolResult r = RunDataTool(dir_, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // The refused request named no --out, and it must not have left a folder of replications beside
  // the run folder.
  EXPECT_FALSE(fs::exists(deterministic + "-replications"));
}

TEST_F(Replications, SummarizeChoosesSeriesAndElements) {
  const std::string out = dir_ + "/out";
  ASSERT_EQ(Replicate(out, {"--runs", "2"}).status, 0);
  DataToolResult r = RunDataTool(
      dir_, {"summarize", out, "--series", "out,out:sum,gdp", "--csv", dir_ + "/s.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // "out" alone stands for its 8 elements; with out:sum and gdp that makes 10 series.
  EXPECT_EQ(r.out, "summarize: 2 replications, 10 series, years 2010-2035\n");
  const std::string csv = ReadFileText(dir_ + "/s.csv");
  // Columns in the order asked for, each over every year of the run; before
  // the forecast year the replications agree.
  for (const char* line : {"\nout:1,2010,2,", "\nout:8,2035,2,", "\nout:sum,2019,2,",
                           "\ngdp,2010,2,1029.582,0,1029.582,1029.582,1029.582\r\n"})
    EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
  // The --series list sets the order of the blocks: the elements of out, then their sum, then gdp.
  // The last row of one block must come before the first row of the next.
  EXPECT_LT(csv.find("\nout:8,2035"), csv.find("\nout:sum,2010"));
  EXPECT_LT(csv.find("\nout:sum,2035"), csv.find("\ngdp,2010"));
  // One header line and 10 series times 26 years, 261 lines in all.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 10 * 26);
  // Names that cannot be resolved: one found in neither store, an element asked of a series that
  // has none, an element number beyond 8, and a name the VAM file lacks. Like other faults in the
  // options, they end with status 2.
  struct Case {
    const char* series;
    const char* err;
  } bad[] = {
      {"gdpx", "hist.vam has no vector named gdpx and hist.bnk no series of that name"},
      {"gdp:2", "gdp is a series of hist.bnk: give gdp alone"},
      {"out:9", "give out, out:K with K from 1 to 8, or out:sum"},
      {"AM", "hist.vam has no vector named AM"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.series);
    r = RunDataTool(dir_, {"summarize", out, "--series", c.series});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace

// A mistyped output name never takes the place of a store, the configuration
// or a text of the user's; an earlier output of the same kind is replaced.
TEST_F(Replications, OutputsReplaceOnlyEarlierOutputsOfTheirKind) {
  const std::string out = dir_ + "/out";
  ASSERT_EQ(Replicate(out, {"--runs", "2"}).status, 0);
  const std::string work = dir_ + "/work";
  // The commands below are run in this copy and name its files without a path, so a wrongly
  // replaced file would be one of the copy's.
  fs::copy(RunDir(), work);
  WriteFile(work, "fixedmacro.txt", "invtot m 2025 1.05\n");
  WriteFile(work, "fixed.txt", "pce 8 m 2025 1.1  # the user's own fixes\n");
  WriteFile(work, "groups.txt", "goods: 1-3\n");
  WriteFile(work, "macro.csv", "year,gdp\n2010,1000\n");
  // Makes the bank that the "macrofix list" case reads. Base year 2010 and 26 periods match the
  // run's years 2010 to 2035.
  ASSERT_EQ(RunDataTool(work, {"macrofix", "compile", "fixedmacro.txt", "--base-year", "2010",
                               "--periods", "26", "--output", "fixedmacro"})
                .status,
            0);
  // Taken after the texts and the compiled bank are in place, so the comparison after the loop
  // covers them as well.
  const std::map<std::string, std::string> before = FolderContents(work);
  // `args` ends with an option that still lacks its file name. `target` is an existing file of
  // another kind, and `what` and `option` are the words expected in the refusal.
  struct Case {
    std::vector<std::string> args;
    std::string target;
    std::string what;
    std::string option;
  } cases[] = {
      {{"vam", "export", "hist.vam", "out", "--output"},
       "hist.bnk",
       "a CSV export of a VAM file",
       "--output"},
      {{"bank", "export", "hist", "gdp", "--output"},
       "hist.vam",
       "a CSV export of a bank",
       "--output"},
      {{"fixbank", "list", "fixes.fin", "hist.vam", "--output"},
       "fixed.txt",
       "a listing of a vector fix bank",
       "--output"},
      {{"macrofix", "list", "fixedmacro", "--output"},
       "kivo.cfg",
       "a listing of a macro fix bank",
       "--output"},
      {{"groups", "compile", "groups.txt", "--output"}, "hist.ind", "a groups file", "--output"},
      {{"summarize", out, "--csv"}, "macro.csv", "a CSV summary of replications", "--csv"},
      {{"summarize", out, "--html"}, "hist.vam", "an HTML page", "--html"},
      {{"replicate", RunDir(), "--runs", "2", "--out", out, "--emit-jobs"},
       "fixes.fin",
       "a list of replication jobs",
       "--emit-jobs"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Supplies the missing file name. The same slot is overwritten further down, so the refused
    // and the accepted call differ in nothing but the output's name.
    args.push_back(c.target);
    SCOPED_TRACE(args[0] + " " + args[1] + " " + c.target);
    DataToolResult r = RunDataTool(work, args);
    EXPECT_EQ(r.status, 1);
    const std::string want = c.target + " is there and is not " + c.what +
                             "; it is left as it is: give a new file to " + c.option + "\n";
    EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    // An empty file and an earlier output are replaced.
    args.back() = "new-output";
    // The first call below meets this empty file and the second meets the output of the first;
    // both must be replaced.
    WriteFile(work, "new-output", "");
    EXPECT_EQ(RunDataTool(work, args).status, 0);
    EXPECT_EQ(RunDataTool(work, args).status, 0) << "the second time";
    // Removed so that the next command does not find an output of another kind, and so that the
    // folder can equal the snapshot at the end.
    fs::remove(work + "/new-output");
  }
  EXPECT_EQ(FolderContents(work), before);
  // A damaged groups.bin is made again, as the run's message says to.
  WriteFile(work, "groups.bin", "\x05");
  EXPECT_EQ(RunDataTool(work, {"groups", "compile", "groups.txt"}).status, 0);
  EXPECT_EQ(ReadFileText(work + "/groups.bin").size(), 1206u + 4 + 6 + 6);
}

// A run folder that has been run holds that run's results; its replications
// start from what the run started from (its .bak copies), so they are the same
// as those of the folder before the run.
TEST_F(Replications, AFolderThatRanIsReplicatedFromWhatItsRunRead) {
  const std::string ran = dir_ + "/ran";
  fs::copy(RunDir(), ran);
  KivoRun run;
  run.args = {"kivo.cfg"};
  ASSERT_EQ(RunKivo(ran, run).status, 0);
  // Kept from after the run, to show at the end that replicating did not put the older stores back
  // into the folder.
  const std::string results = ReadFileText(ran + "/hist.vam");
  DataToolResult r = RunDataTool(
      dir_, {"replicate", ran, "--runs", "2", "--seed", "40", "--out", dir_ + "/from-ran"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string record = ReadFileText(ran + "/kivo-run.json");
  // The searched text, from the quote before the word start to the quote that opens the value, is
  // 10 characters long, so the 20 characters after it are the start time that the message must
  // repeat.
  const std::string start = record.substr(record.find("\"start\": \"") + 10, 20);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "replicate: hist.vam, hist.bnk hold the results of the run of " + start +
                " (kivo-run.json); each replication starts from what that run started from, "
                "hist.vam.bak, hist.bnk.bak");
  // The reference: the shared folder, in which kivo has not been run, with the same seeds 41 and
  // 42.
  ASSERT_EQ(Replicate(dir_ + "/from-inputs", {"--runs", "2", "--seed", "40"}).status, 0);
  for (const char* rep : {"/rep-0001", "/rep-0002"}) {
    SCOPED_TRACE(rep);
    EXPECT_EQ(ReadFileText(dir_ + "/from-ran" + rep + "/hist.bnk"),
              ReadFileText(dir_ + "/from-inputs" + rep + "/hist.bnk"));
    EXPECT_EQ(ReadFileText(dir_ + "/from-ran" + rep + "/hist.vam"),
              ReadFileText(dir_ + "/from-inputs" + rep + "/hist.vam"));
  }
  EXPECT_EQ(ReadFileText(ran + "/hist.vam"), results) << "the folder is only read";
  // A run without backups, its originals gone too, leaves nothing to start
  // from but its results: said.
  const std::string unsaved = dir_ + "/unsaved";
  fs::copy(RunDir(), unsaved);
  run.args = {"kivo.cfg", "--no-backup"};
  ASSERT_EQ(RunKivo(unsaved, run).status, 0);
  // The .orig files have to go as well, or there would still be something from before the run to
  // start from. fs::remove does not complain if one of them is absent.
  for (const char* orig : {"/hist.vam.orig", "/hist.bnk.orig", "/hist.ind.orig"}) {
    fs::remove(unsaved + orig);
  }
  const std::string unsavedRecord = ReadFileText(unsaved + "/kivo-run.json");
  r = RunDataTool(dir_, {"replicate", unsaved, "--runs", "1", "--out", dir_ + "/from-unsaved"});
  // Starting from results is allowed: the command succeeds and says so in its first line of
  // output.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "replicate: hist.vam, hist.bnk hold the results of the run of " +
                unsavedRecord.substr(unsavedRecord.find("\"start\": \"") + 10, 20) +
                " (kivo-run.json) and no .bak of what that run started from; the replications "
                "start from those results");
}
