// Failed writes during a run: the N-th write, seek or flush of the stores and
// every later one fail, as on a disk that fills up, for every N of a small
// run. Each run must end with status 1 and a message naming the file, leave
// files that read back whole, and never report a run as done with a year or
// a series not stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bank_image.h"
#include "driver/entry.h"
#include "e2e/model_fixture.h"
#include "store/file_io.h"
#include "support/ci_skip.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sanitizer_log.h"
#include "vam_image.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::ReadFile;
using model_e2e::WriteText;

struct Outcome {
  int status = -1;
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
        return KivoMain(2, argv);  // static destruction writes the VAM header
      },
      &n);
  Outcome o;
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = ReadFile(dir + "/out.txt");
  CheckChildForSanitizerReport("kivo", status, o.out);
  return o;
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::string s = ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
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
    Outcome o = RunFailingFrom(m.dir, n);
    if (o.status == 0) {
      // The failure came after the last store call: the run is the clean one.
      EXPECT_EQ(ReadFile(m.Path("model.vam")), solvedVam);
      EXPECT_EQ(ReadFile(m.Path("macro.bnk")), solvedBank);
      break;
    }
    ++failures;
    ASSERT_EQ(o.status, 1) << o.out;
    // The header is written last, at the program's end, after the end message.
    bool header = o.out.ends_with(
        "Cannot write the header of model.vam (a full disk or an I/O error); make room and run "
        "again.\n");
    bool named = header || o.out.find("could not be written to model.vam") != std::string::npos ||
                 o.out.find("could not all be written to macro.bnk") != std::string::npos ||
                 o.out.find("Cannot write groups.bin") != std::string::npos;
    EXPECT_TRUE(named) << o.out;
    if (!header) {
      EXPECT_EQ(o.out.find("The run has finished."), std::string::npos) << o.out;
    }
    // What is on disk still reads back whole.
    std::string err;
    VamImage vam;
    EXPECT_TRUE(DecodeVamFile(Bytes(m.Path("model.vam")), "model.vam", &vam, &err)) << err;
    VeskBankImage bank;
    EXPECT_TRUE(DecodeVeskBank(Bytes(m.Path("macro.bnk")), Bytes(m.Path("macro.ind")), "macro",
                               &bank, &err))
        << err;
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
  // Start-up writes the run's title into the VAM header (its first 102 bytes)
  // before anything else; the rest stays as it was.
  auto storesAsTheyWere = [&] {
    std::string now = ReadFile(m.Path("model.vam"));
    EXPECT_TRUE(now.size() == vam.size() && now.compare(102, std::string::npos, vam, 102) == 0);
    EXPECT_TRUE(ReadFile(m.Path("macro.bnk")) == bank);
  };
  // The copy of the VAM file cannot be made: the run stops before anything.
  KivoResult r = run({"run.cfg"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Cannot keep the previous model.vam as model.vam.bak: No space left on "
                       "device."),
            std::string::npos)
      << r.out;
  storesAsTheyWere();
  EXPECT_TRUE(ReadFile(m.Path("model.vam.bak")).empty());

  // Without the copy, "groups.bin" cannot be created: the run stops before any
  // year, the stores as they were and no partial file left.
  r = run({"run.cfg", "--no-backup"});
  std::string both = r.out + r.err;
  EXPECT_EQ(r.status, 1) << both;
  EXPECT_NE(both.find("Cannot write groups.bin"), std::string::npos) << both;
  EXPECT_EQ(both.find("The run has finished."), std::string::npos) << both;
  storesAsTheyWere();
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
