/*
 * Exercises the file steps by which a store is copied, set aside and replaced, on real files in a
 * temporary folder. KeepAs and KeepOriginalOnce keep the present state under a name derived from
 * the store's, then PutInPlace moves a newly written file over the store. The keep has to come
 * first; as the replacement is a rename and not a write into the old file, the kept copy does not
 * change with it. Failures return false with a reason and must leave neither a partial target nor
 * a changed store.
 */
#include "store/store_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/file_hash.h"
#include "store/file_io.h"
#include "support/kivo_run.h"

namespace {

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Counts whatever is in the folder, so a leftover temporary file shows up under any name.
size_t Entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(StoreFiles, NamesBesideTheStore) {
  // Working and temporary names carry the process number, which keeps two running programs apart;
  // the .orig and .bak names are fixed, so a later run can find them.
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(OriginalName("run/hist.vam"), "run/hist.vam.orig");
  EXPECT_EQ(BackupName("hist.bnk"), "hist.bnk.bak");
  EXPECT_EQ(WorkingName("hist.vam"), "hist.vam.work-" + pid);
  EXPECT_EQ(TempNameFor("kivo-run.json"), "kivo-run.json.tmp-" + pid);
}

TEST(StoreFiles, CopyFileSyncedCopiesHashesAndKeepsTheMode) {
  std::string dir = MakeTempDir();
  // More than one chunk of the copy, so the hash spans reads.
  std::string bytes(3 << 20, '\0');
  // i * 7 alone repeats every 256 bytes. The second term adds one from each 4096-byte block to the
  // next, so a block written in its neighbour's place would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  WriteFile(dir, "hist.vam", bytes);
  // With the usual umask a new file would get 0644, so 0640 on the copy must come from the source.
  chmod((dir + "/hist.vam").c_str(), 0640);
  FileDigest hash;
  std::string err;
  ASSERT_TRUE(CopyFileSynced(dir + "/hist.vam", dir + "/copy", &err, &hash)) << err;
  EXPECT_EQ(ReadFileText(dir + "/copy"), bytes);
  std::string expected;
  uint64_t size = 0;
  ASSERT_TRUE(HashFile(dir + "/hist.vam", kRunRecordHash, &expected, &size));
  EXPECT_EQ(hash.hex, expected);
  EXPECT_EQ(hash.size, bytes.size());
  struct stat st;
  ASSERT_EQ(stat((dir + "/copy").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A failed write leaves no partial copy.
  FailStoreIoFrom(2);
  // The first store operation was let through, so this copy breaks off partway and has something
  // to clean up.
  EXPECT_FALSE(CopyFileSynced(dir + "/hist.vam", dir + "/copy2", &err));
  FailStoreIoFrom(0);
  EXPECT_EQ(err, "cannot write " + dir + "/copy2: No space left on device");
  EXPECT_FALSE(Exists(dir + "/copy2"));
  // A target linked to a kept copy is replaced, not written through.
  ASSERT_EQ(link((dir + "/copy").c_str(), (dir + "/kept").c_str()), 0);
  WriteFile(dir, "small", "small");
  ASSERT_TRUE(CopyFileSynced(dir + "/small", dir + "/copy", &err)) << err;
  EXPECT_EQ(ReadFileText(dir + "/kept"), bytes);
  EXPECT_FALSE(CopyFileSynced(dir + "/none", dir + "/copy3", &err));
  EXPECT_EQ(err, "cannot open " + dir + "/none: No such file or directory");
  EXPECT_FALSE(Exists(dir + "/copy3"));
  RemoveTree(dir);
}

// A kept copy is a snapshot: replacing the store by rename leaves it as it was.
TEST(StoreFiles, KeepAsAndPutInPlace) {
  std::string dir = MakeTempDir();
  const std::string store = dir + "/hist.bnk";
  WriteFile(dir, "hist.bnk", "before");
  std::string err;
  ASSERT_TRUE(KeepAs(store, BackupName(store), &err)) << err;
  // Again onto a keep that is the same file already: no temporary left.
  ASSERT_TRUE(KeepAs(store, BackupName(store), &err)) << err;
  WriteFile(dir, "new", "after");
  ASSERT_TRUE(PutInPlace(dir + "/new", store, &err)) << err;
  EXPECT_EQ(ReadFileText(store), "after");
  EXPECT_EQ(ReadFileText(BackupName(store)), "before");
  EXPECT_FALSE(Exists(dir + "/new"));
  EXPECT_EQ(Entries(dir), 2u);

  // The call above moved "new" away, so there is no source now and the store has to keep its
  // contents.
  EXPECT_FALSE(PutInPlace(dir + "/new", store, &err));
  EXPECT_EQ(err, "cannot open " + dir + "/new: No such file or directory");
  EXPECT_FALSE(KeepAs(dir + "/none", dir + "/none.bak", &err));
  EXPECT_EQ(err, "cannot open " + dir + "/none: No such file or directory");
  EXPECT_EQ(ReadFileText(store), "after");
  RemoveTree(dir);
}

TEST(StoreFiles, KeepOriginalOnceKeepsTheFirstState) {
  std::string dir = MakeTempDir();
  const std::string store = dir + "/hist.vam";
  std::string err;
  // No store, nothing to keep.
  EXPECT_TRUE(KeepOriginalOnce(store, &err)) << err;
  EXPECT_FALSE(Exists(OriginalName(store)));
  WriteFile(dir, "hist.vam", "first");
  ASSERT_TRUE(KeepOriginalOnce(store, &err)) << err;
  WriteFile(dir, "w", "second");
  ASSERT_TRUE(PutInPlace(dir + "/w", store, &err)) << err;
  // An original is there already, so this call succeeds without touching it; copying again would
  // replace "first" with "second".
  ASSERT_TRUE(KeepOriginalOnce(store, &err)) << err;
  EXPECT_EQ(ReadFileText(OriginalName(store)), "first");
  EXPECT_EQ(ReadFileText(store), "second");
  RemoveTree(dir);
}

}  // namespace
