// kivo-data restore puts a run folder's stores back as they were before its
// first run (NAME.orig) or its last run (NAME.bak); every kivo-data command
// that writes a store refuses while another process holds its lock; a
// damaged run record is reported, not taken for a folder without runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/file_hash.h"
#include "store/run_record_file.h"
#include "store/store_files.h"
#include "store/store_lock.h"
#include "support/data_tool_run.h"
#include "support/kivo_run.h"
#include "support/sample_folder.h"

namespace {

// Drives kivo and kivo-data as programs inside a sample folder and compares the stores' hashes
// before and after each command. The tests build the state they need from runs, copied files or a
// handwritten run record, then check exit status, messages and store contents. Hashes must be
// taken before the next command, since each plain run replaces the .bak copies. The order of the
// names here matters too: expected messages list the stores in it, and one test takes the first
// record entry to be hist.vam.
const char* const kStores[] = {"hist.vam", "hist.bnk", "hist.ind"};

class Restore : public SampleFolderTest {
 protected:
  DataToolResult Data(const std::vector<std::string>& args) { return RunDataTool(dir_, args); }
  int Run() {
    KivoRun run;
    run.args = {"kivo.cfg"};
    return RunKivo(dir_, run).status;
  }
  // The stores' hashes, so that a difference shows briefly.
  std::string Stores() {
    // Gives one line such as "hist.vam=HEX hist.bnk=HEX hist.ind=- ". A store that cannot be
    // hashed shows as "-" instead of failing here, so a store lost by a command makes the
    // comparison fail.
    std::string all;
    for (const char* s : kStores) {
      std::string hex;
      uint64_t size = 0;
      all += std::string(s) + "=" +
             (HashFile(dir_ + "/" + s, kRunRecordHash, &hex, &size) ? hex : "-") + " ";
    }
    return all;
  }
};

TEST_F(Restore, PutsBackTheOriginalsAndWithLastTheStoresOfBeforeTheLastRun) {
  const std::string original = Stores();
  // The originals as the first run keeps them.
  std::string err;
  for (const char* s : kStores)
    ASSERT_TRUE(CopyFileSynced(dir_ + "/" + s, dir_ + "/" + s + ".orig", &err)) << err;
  // Call the starting stores A. This run leaves B with .bak = A, and the second leaves C with .bak
  // = B, while .orig stays A. So --last must give B and a plain restore A.
  ASSERT_EQ(Run(), 0);
  const std::string afterFirst = Stores();
  // If a run changed nothing, the restores below would pass without doing anything.
  ASSERT_NE(afterFirst, original);
  ASSERT_EQ(Run(), 0);
  ASSERT_NE(Stores(), afterFirst);

  DataToolResult last = Data({"restore", ".", "--last"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(Stores(), afterFirst);
  EXPECT_NE(last.out.find("restore: hist.vam put back from hist.vam.bak\n"), std::string::npos)
      << last.out;
  EXPECT_NE(last.out.find("restore: hist.ind put back from hist.ind.bak\n"), std::string::npos);

  // The stores are now B, not a run's latest result: the originals must come back whatever an
  // earlier restore put in place.
  DataToolResult first = Data({"restore", "."});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Stores(), original);
  EXPECT_NE(first.out.find("restore: hist.bnk put back from hist.bnk.orig\n"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("restore: the stores of . are as they were before its first run\n"),
            std::string::npos);
  // The copies stay, for the next restore.
  EXPECT_TRUE(File("hist.vam.orig") == File("hist.vam"));
  // The .bak copy is still B, so the plain restore has not overwritten it with the originals.
  EXPECT_TRUE(File("hist.vam.bak") != File("hist.vam"));
}

TEST_F(Restore, RefusesWithoutCopiesAndWhenOnlySomeAreThere) {
  const std::string before = Stores();
  DataToolResult none = Data({"restore", "."});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "kivo-data: there is no hist.vam.orig, hist.bnk.orig, hist.ind.orig to put back; no "
            "run has changed the stores of . yet; nothing was restored\n");
  ASSERT_EQ(Run(), 0);
  const std::string solved = Stores();
  // One missing copy of three is enough to refuse.
  RemoveTree(dir_ + "/hist.ind.bak");
  DataToolResult some = Data({"restore", ".", "--last"});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.err,
            "kivo-data: there is no hist.ind.bak beside hist.vam.bak, hist.bnk.bak; putting back "
            "only some stores would mix two states of the data, so nothing was restored\n");
  // The two stores that still have a .bak must not have been touched before the refusal.
  EXPECT_EQ(Stores(), solved);
}

// A kivo-data command that writes a store, or restore, while another process
// (here the test itself) holds the store's lock: refused at once, nothing
// written, the holder named.
TEST_F(Restore, CommandsThatWriteAStoreRefuseWhileItIsLocked) {
  std::string err;
  // This run makes the .bak copies, so that restore --last has something to put back and the lock
  // is what stops it.
  ASSERT_TRUE(Run() == 0);
  WriteFile(dir_, "v.csv", "name,year,row,1\n");
  WriteFile(dir_, "b.csv", "year,gdp\n");
  StoreLocks held;
  ASSERT_TRUE(LockStores({dir_ + "/hist.vam", dir_ + "/hist.bnk"}, "kivo", &held, &err)) << err;
  const std::string before = Stores();
  // Each case names the store its refusal must mention. Restore needs both locked stores and is
  // expected to name hist.bnk, although hist.vam comes first in kStores.
  struct Case {
    std::vector<std::string> args;
    const char* store;
  } cases[] = {
      {{"restore", ".", "--last"}, "hist.bnk"},
      {{"vam", "import", "hist.vam", "v.csv"}, "hist.vam"},
      {{"vam", "create", "hist.vam", "layout.txt", "--replace"}, "hist.vam"},
      {{"bank", "import", "hist", "b.csv"}, "hist.bnk"},
      {{"bank", "create", "hist", "--base-year", "2000", "--periods", "3", "--replace"},
       "hist.bnk"},
      {{"fixbank", "compile", "fixed.txt", "hist.vam"}, "hist.vam"},
  };
  const std::string pid = std::to_string(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    DataToolResult r = Data(c.args);
    EXPECT_EQ(r.status, 1);
    // The time after "since " differs from run to run, so the message is checked in two parts, up
    // to the time and after it.
    const std::string start =
        std::string("kivo-data: ") + c.store + " is in use by kivo (process " + pid + ", since ";
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    EXPECT_NE(r.err.find("); wait for that run to end, or stop it, and try again.\n"),
              std::string::npos)
        << r.err;
    // Compared with the hashes from before the loop, so a change made by one case shows even if
    // the command reported a refusal.
    EXPECT_EQ(Stores(), before);
  }
}

TEST_F(Restore, ADamagedRecordIsReportedAndAnUnfinishedRunsCopiesAreRemoved) {
  ASSERT_EQ(Run(), 0);
  // The text breaks off where the value of "start" should begin. Its third line has 11 characters,
  // two spaces, "start" in quotes, a colon and a space, hence column 12 in the message.
  WriteFile(dir_, "kivo-run.json", "{\n  \"program\": \"kivo\",\n  \"start\": ");
  const std::string damaged =
      "kivo-run.json is damaged: it is not whole JSON (line 3, column 12). It is the record of "
      "the folder's last run: put back a whole copy, or remove it to treat the folder as one "
      "where no run has completed.";
  DataToolResult results = Data({"results", "."});
  // A damaged record is only a note on standard error; the command itself still succeeds.
  EXPECT_EQ(results.status, 0);
  EXPECT_NE(results.err.find("kivo-data: note: ./" + damaged + "\n"), std::string::npos)
      << results.err;
  // A run killed while running: its record says so and lists its copies.
  RunRecordData record;
  record.start = "2026-12-21T16:40:00Z";
  record.state = kRunStateRunning;
  record.pid = 999999;
  record.configuration.file = "kivo.cfg";
  record.vamFile = "hist.vam";
  // Each store gets a working copy to be removed and a file entry with no hashes yet. The process
  // number in the copies' names is the record's own.
  for (const char* s : kStores) {
    record.working.push_back({s, std::string(s) + ".work-999999"});
    record.files.push_back({s, "store", {}, {}});
    WriteFile(dir_, std::string(s) + ".work-999999", "half");
  }
  // hist.vam as that run found it: --last leaves it.
  record.files[0].before.exists =
      HashFile(dir_ + "/hist.vam", kRunRecordHash, &record.files[0].before.hash,
               &record.files[0].before.size);
  ASSERT_TRUE(WriteRunRecord(dir_ + "/kivo-run.json", record, &record.reason));
  results = Data({"results", "."});
  EXPECT_NE(results.err.find("kivo-data: note: the run of 2026-12-21T16:40:00Z (process 999999) "
                             "did not finish; the stores are as they were before it"),
            std::string::npos)
      << results.err;
  // Only hist.vam has a recorded hash from before the run, and it matches the file, so it is left
  // alone. The other two have none and are put back from .bak.
  DataToolResult restore = Data({"restore", ".", "--last"});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_NE(restore.out.find("restore: removed hist.bnk.work-999999, a working copy of the run of "
                             "2026-12-21T16:40:00Z (process 999999) that did not finish\n"),
            std::string::npos)
      << restore.out;
  for (const char* s : kStores)
    EXPECT_NE(access((dir_ + "/" + s + ".work-999999").c_str(), F_OK), 0);
  // Both lines are searched as one string, which also fixes their order.
  EXPECT_NE(restore.out.find("restore: hist.vam is as it was before the last run, which did not "
                             "change it\nrestore: hist.bnk put back from hist.bnk.bak\n"),
            std::string::npos)
      << restore.out;
  EXPECT_TRUE(File("hist.bnk") == File("hist.bnk.bak"));
  // The .bak still holds hist.vam from before the completed run, so a difference proves that it
  // was not put back.
  EXPECT_TRUE(File("hist.vam") != File("hist.vam.bak"));
}

}  // namespace
