// What a run leaves beside its results: the NAME.bak copies of the stores as
// they were before it, and the run record "kivo-run.json" with the files'
// hashes before and after; a second run on the same VAM file says so once.
#include <gtest/gtest.h>

#include <string>

#include "base/file_hash.h"
#include "store/run_record_file.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

class RunRecord : public SampleFolderTest {
 protected:
  KivoResult Run(const std::vector<std::string>& args = {"kivo.cfg"}) {
    KivoRun run;
    run.args = args;
    return RunKivo(dir_, run);
  }
  std::string Hash(const std::string& name, FileHashKind kind = kRunRecordHash) {
    std::string hex;
    uint64_t size = 0;
    EXPECT_TRUE(HashFile(dir_ + "/" + name, kind, &hex, &size)) << name;
    return hex;
  }
  static std::string Entry(const std::string& record, const std::string& name) {
    size_t at = record.find("{\"name\": \"" + name + "\"");
    if (at == std::string::npos) return "";
    return record.substr(at, record.find('\n', at) - at);
  }
};

const char kNote[] = "Note: hist.vam holds the results of the run of ";

TEST_F(RunRecord, BackupsKeepTheStoresAsTheyWereBeforeEachRun) {
  const std::string vam = File("hist.vam"), bnk = File("hist.bnk"), ind = File("hist.ind");
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(File("hist.vam.bak"), vam);
  EXPECT_EQ(File("hist.bnk.bak"), bnk);
  EXPECT_EQ(File("hist.ind.bak"), ind);
  const std::string firstResult = File("hist.vam");
  EXPECT_NE(firstResult, vam);
  // One generation: the next run keeps the first run's result.
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(File("hist.vam.bak"), firstResult);

  RemoveTree(dir_ + "/hist.vam.bak");
  ASSERT_EQ(Run({"kivo.cfg", "--no-backup"}).status, 0);
  EXPECT_EQ(File("hist.vam.bak"), "");
}

TEST_F(RunRecord, HashesBeforeAndAfterAndTheRerunNoteOnTheSecondRunOnly) {
  const std::string vamBefore = Hash("hist.vam");
  const std::string cfg = Hash("kivo.cfg");
  KivoResult first = Run();
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.out.find(kNote), std::string::npos);
  std::string record = File("kivo-run.json");
  EXPECT_NE(record.find("\"exitStatus\": 0,"), std::string::npos) << record;
  EXPECT_NE(record.find("\"lastYear\": 2035,"), std::string::npos) << record;
  const std::string vamAfter = Hash("hist.vam");
  EXPECT_NE(vamAfter, vamBefore);
  EXPECT_NE(Entry(record, "hist.vam")
                .find("\"before\": {\"size\": " + std::to_string(File("hist.vam.bak").size()) +
                      ", \"xxh128\": \"" + vamBefore +
                      "\"}, \"after\": {\"size\": " + std::to_string(File("hist.vam").size()) +
                      ", \"xxh128\": \"" + vamAfter + "\"}"),
            std::string::npos)
      << record;
  EXPECT_NE(Entry(record, "kivo.cfg")
                .find("\"after\": {\"size\": " + std::to_string(File("kivo.cfg").size()) +
                      ", \"xxh128\": \"" + cfg + "\"}"),
            std::string::npos)
      << record;
  EXPECT_NE(Entry(record, "groups.bin").find("\"role\": \"input\""), std::string::npos) << record;

  KivoResult check = Run({"kivo.cfg", "--check"});
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.out.find("hist.vam: warning: holds the results of the run of "),
            std::string::npos)
      << check.out;

  KivoResult second = Run();
  ASSERT_EQ(second.status, 0);
  size_t note = second.out.find(kNote);
  EXPECT_NE(note, std::string::npos) << second.out;
  EXPECT_EQ(second.out.find(kNote, note + 1), std::string::npos);
  // Apart from the note the second run prints what the first printed.
  std::string rest = second.out;
  rest.erase(note, rest.find('\n', note) + 1 - note);
  EXPECT_EQ(rest.substr(0, 40), first.out.substr(0, 40));

  // A VAM file put back from its backup starts afresh: no note.
  WriteFile(dir_, "hist.vam", File("hist.vam.bak"));
  EXPECT_EQ(Run().out.find(kNote), std::string::npos);
}

// Records of earlier versions hashed their files by SHA-256: a VAM file they
// name as a run's result still gets the note and the warning.
TEST_F(RunRecord, ARecordOfSha256StillTellsTheRerun) {
  ASSERT_EQ(Run().status, 0);
  RunRecordData record;
  std::string err;
  ASSERT_TRUE(ReadRunRecord(dir_ + "/kivo-run.json", &record, &err)) << err;
  record.hashes = "sha256";
  record.vamFileHashAfter = Hash("hist.vam", FileHashKind::kSha256);
  ASSERT_TRUE(WriteRunRecord(dir_ + "/kivo-run.json", record, &err)) << err;
  ASSERT_NE(File("kivo-run.json").find("\"vamFileSha256After\": \"" + record.vamFileHashAfter),
            std::string::npos);
  EXPECT_NE(
      Run({"kivo.cfg", "--check"}).out.find("hist.vam: warning: holds the results of the run of "),
      std::string::npos);
  EXPECT_NE(Run().out.find(kNote), std::string::npos);
}

}  // namespace
