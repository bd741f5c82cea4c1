// Failed writes during a run: the N-th write, seek or flush of the stores and
// every later one fail, as on a disk that fills up, for every N of a small
// run. Each run must end with status 1 and a message naming the file, and
// leave the stores as they were before it, its record saying so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "e2e/model_fixture.h"
#include "store/file_io.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sanitizer_log.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::ReadFile;
using model_e2e::WriteText;

struct Outcome {
  int status = -1;
  int pid = 0;
  std::string out;  // standard output and standard error
};

// Runs kivo's entry point in a child process in `dir`, with the store calls
// failing from the n-th on (n 0: none fail).
Outcome RunFailingFrom(const std::string& dir, int64_t n) {
  pid_t pid = StartDetached(
      dir,
      [](void* failFrom) {
        FailStoreIoFrom(*static_cast<int64_t*>(failFrom));
        char program[] = "kivo";
        char config[] = "run.cfg";
        char* argv[] = {program, config, nullptr};
        return KivoMain(2, argv);
      },
      &n);
  Outcome o;
  o.pid = pid;
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = ReadFile(dir + "/out.txt");
  CheckChildForSanitizerReport("kivo", status, o.out);
  return o;
}

TEST(WriteFailure, EveryFailedWriteOfARunEndsItWithTheFileNamed) {
  ModelFolder m(3);
  m.lastYear = 2000;
  m.forecastYear = 2000;
  m.Write();
  const std::string files[] = {"model.vam", "macro.bnk", "macro.ind"};
  std::vector<std::string> pristine;
  for (const std::string& f : files) pristine.push_back(ReadFile(m.Path(f)));
  // "groups.bin" is absent: the run creates it.
  auto restore = [&] {
    for (size_t i = 0; i < pristine.size(); ++i) WriteText(m.Path(files[i]), pristine[i]);
    std::remove(m.Path("groups.bin").c_str());
  };

  restore();
  Outcome clean = RunFailingFrom(m.dir, 0);
  ASSERT_EQ(clean.status, 0) << clean.out;
  const std::string solvedVam = ReadFile(m.Path("model.vam"));
  ASSERT_FALSE(ReadFile(m.Path("groups.bin")).empty());
  WriteText(m.dir + "/clean-groups.bin", ReadFile(m.Path("groups.bin")));
  const std::string solvedBank = ReadFile(m.Path("macro.bnk"));

  int failures = 0;
  for (int64_t n = 1; n < 2000; ++n) {
    SCOPED_TRACE(n);
    restore();
    std::remove(m.Path("kivo-run.json").c_str());
    Outcome o = RunFailingFrom(m.dir, n);
    if (o.status == 0) {
      // The failure came after the last store call: the run is the clean one.
      EXPECT_EQ(ReadFile(m.Path("model.vam")), solvedVam);
      EXPECT_EQ(ReadFile(m.Path("macro.bnk")), solvedBank);
      break;
    }
    ++failures;
    ASSERT_EQ(o.status, 1) << o.out;
    bool named = o.out.find("Cannot make the working copy ") != std::string::npos ||
                 o.out.find("Cannot write the run record kivo-run.json") != std::string::npos ||
                 o.out.find("Cannot write the header of model.vam") != std::string::npos ||
                 o.out.find("Cannot write the index of macro.bnk") != std::string::npos ||
                 o.out.find("could not be written to model.vam") != std::string::npos ||
                 o.out.find("could not all be written to macro.bnk") != std::string::npos ||
                 o.out.find("Cannot write groups.bin") != std::string::npos ||
                 o.out.find("Cannot write the header of macro.bnk") != std::string::npos;
    EXPECT_TRUE(named) << o.out;
    // A failed write of a store puts nothing in place: every store is as it
    // was, never some years or series new and some old; only a record that
    // cannot be finished after the stores are in place leaves them solved.
    // No working copy is left.
    bool asBefore = true;
    for (size_t i = 0; i < pristine.size(); ++i) {
      asBefore = asBefore && ReadFile(m.Path(files[i])) == pristine[i];
      EXPECT_EQ(ReadFile(m.Path(files[i] + ".work-" + std::to_string(o.pid))), "") << files[i];
    }
    const bool solved =
        ReadFile(m.Path("model.vam")) == solvedVam && ReadFile(m.Path("macro.bnk")) == solvedBank;
    EXPECT_TRUE(asBefore || solved) << o.out;
    if (!asBefore) {
      EXPECT_NE(o.out.find("Cannot write the run record kivo-run.json"), std::string::npos)
          << o.out;
    }
    // A run that got past start-up says in its record how it ended, or says
    // that the record could not be written.
    const std::string record = ReadFile(m.Path("kivo-run.json"));
    if (!record.empty() && record.find("\"state\": \"finished\"") == std::string::npos) {
      EXPECT_NE(o.out.find("Cannot write the run record kivo-run.json"), std::string::npos)
          << o.out;
    } else if (!record.empty()) {
      EXPECT_NE(record.find("\"exitStatus\": 1,"), std::string::npos) << record;
    }
    // A "groups.bin" left behind is whole.
    std::string groups = ReadFile(m.Path("groups.bin"));
    EXPECT_TRUE(groups.empty() || groups == ReadFile(m.dir + "/clean-groups.bin")) << groups.size();
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(failures, 50);
}

// A small tmpfs over the model folder, filled to the last byte: the run and
// kivo-data meet a real full disk. Needs the right to mount (root); skipped
// otherwise. The mount goes before the folder is removed.
class FullTmpfs {
 public:
  explicit FullTmpfs(const std::string& dir) : dir_(dir) {
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~FullTmpfs() {
    if (mounted_) ::umount(dir_.c_str());
  }
  bool mounted() const { return mounted_; }
  // Writes a filler file until the filesystem refuses more.
  void Fill() const {
    int fd = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(512, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    char one = 'x';
    while (::write(fd, &one, 1) > 0) {
    }
    ::close(fd);
  }
  void Empty() const { std::remove((dir_ + "/filler").c_str()); }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST(WriteFailure, ARealFullDiskEndsTheRunAndTheDataToolWithTheFileNamed) {
  ModelFolder m(3);
  m.lastYear = 2000;
  m.forecastYear = 2000;
  FullTmpfs disk(m.dir);
  if (!disk.mounted()) SKIP_OUTSIDE_CI("cannot mount a tmpfs here");
  m.Write();
  const std::string vam = ReadFile(m.Path("model.vam"));
  const std::string bank = ReadFile(m.Path("macro.bnk"));
  disk.Fill();

  auto run = [&](std::vector<std::string> args) {
    KivoRun k;
    k.args = std::move(args);
    KivoResult res = RunKivo(m.dir, k);
    EXPECT_FALSE(res.timed_out);
    return res;
  };
  auto storesAsTheyWere = [&] {
    EXPECT_TRUE(ReadFile(m.Path("model.vam")) == vam);
    EXPECT_TRUE(ReadFile(m.Path("macro.bnk")) == bank);
  };
  // The working copy of the VAM file cannot be made: the run stops before it
  // writes anything, and leaves no copy behind.
  KivoResult r = run({"run.cfg"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Cannot make the working copy model.vam.work-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
  storesAsTheyWere();
  EXPECT_TRUE(ReadFile(m.Path("model.vam.bak")).empty());
  EXPECT_TRUE(ReadFile(m.Path("groups.bin")).empty());

  // kivo-data names the target and the reason, and leaves no target behind.
  disk.Empty();
  WriteText(m.Path("groups.txt"), "all: 1-3\nodd: 1, 3\n");
  disk.Fill();
  DataToolResult d = RunDataTool(
      m.dir, {"groups", "compile", "groups.txt", "--output", "groups.bin", "--sectors", "3"});
  EXPECT_EQ(d.status, 1) << d.out << d.err;
  EXPECT_NE((d.out + d.err).find("groups.bin"), std::string::npos) << d.out << d.err;
  EXPECT_NE((d.out + d.err).find("No space left on device"), std::string::npos) << d.out << d.err;
  EXPECT_TRUE(ReadFile(m.Path("groups.bin")).empty());

  // With room again the same folder runs to the end.
  disk.Empty();
  r = run({"run.cfg"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("The run has finished."), std::string::npos) << r.out;
}

}  // namespace
