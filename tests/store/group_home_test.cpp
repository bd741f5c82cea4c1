/*
 * Checks how GroupHome loads groups.bin: a missing file or a count of 0 gives a fresh empty file,
 * good records become definitions, and damage is reported while the file stays as it was. Load
 * runs the loader and returns its standard output; the tests then look at the groups kept and the
 * bytes on disk. A 2-byte count, a 4-byte first free position and 300 4-byte offsets make a header
 * of 2 + 4 + 1200 = 1206 bytes, and the records follow it.
 */
#include "store/group_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bytes.h"
#include "store/vam_fixture.h"

namespace {

class GroupHomeTest : public TempDirTest {
 protected:
  std::string Load() {
    testing::internal::CaptureStdout();
    groups.load();
    return testing::internal::GetCapturedStdout();
  }
  GroupHome groups;
};

// The empty file: count 0, first free byte 1206, offset 0 holding 1206.
void ExpectEmptyFile(const std::vector<uint8_t>& bytes) {
  // A failed ASSERT leaves just this helper, not the calling test; it keeps the reads below inside
  // the vector.
  ASSERT_EQ(bytes.size(), 1206u);
  EXPECT_EQ(GetI16(bytes.data()), 0);
  EXPECT_EQ(GetI32(bytes.data() + 2), 1206);
  EXPECT_EQ(GetI32(bytes.data() + 6), 1206);
  for (size_t at = 10; at < bytes.size(); ++at) ASSERT_EQ(bytes[at], 0) << at;
}

TEST_F(GroupHomeTest, AMissingOrEmptyFileBecomesTheEmptyFile) {
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(groups.loaded, 0);
  ExpectEmptyFile(ReadBytes("groups.bin"));

  // A count of 0 truncates whatever follows the header.
  std::vector<uint8_t> bytes = EncodeGroups({{"goods", {1, 2}}});
  PutI16(bytes.data(), 0);
  WriteBytes("groups.bin", bytes);
  EXPECT_EQ(Load(), "");
  // The record of "goods" was whole in the file, so the count alone decides that there is no
  // group.
  EXPECT_EQ(groups.find("goods"), -1);
  ExpectEmptyFile(ReadBytes("groups.bin"));
}

TEST_F(GroupHomeTest, LoadsDefinitionsInFileOrder) {
  WriteBytes("groups.bin", EncodeGroups({{"goods", {1, 2, 3}}, {"energy", {2, 4}}}));
  EXPECT_EQ(Load(), "");
  ASSERT_EQ(groups.loaded, 2);
  EXPECT_EQ(groups.groupCount, 2);
  EXPECT_EQ(groups.defns[1].name, "energy");
  EXPECT_EQ(groups.defns[1].members, (std::vector<int16_t>{2, 4}));
  // Length and member count take 4 bytes, three members 6, and "goods" with its zero 6.
  EXPECT_EQ(groups.defns[0].length, 4 + 6 + 6);
  EXPECT_EQ(groups.find("energy"), 1);
  EXPECT_EQ(groups.find("Energy"), -1);
}

TEST_F(GroupHomeTest, ANameAreaLongerThanTheName) {
  // A record of length 20 with 3 members leaves 10 bytes for "abc" and zeros.
  ByteWriter w;
  w.I16(1);
  w.I32(1206 + 20);
  w.I32(1206);
  // The three fields so far take 10 bytes, so 1196 zeros fill the header up to the first record.
  w.Text("", 1196);
  w.I16(20);
  w.I16(3);
  for (int16_t m : {5, 6, 7}) w.I16(m);
  w.Text("abc", 10);
  WriteBytes("groups.bin", w.bytes);
  EXPECT_EQ(Load(), "");
  ASSERT_EQ(groups.loaded, 1);
  // The name ends at its first zero, not at the end of its area.
  EXPECT_EQ(groups.defns[0].name, "abc");
  EXPECT_EQ(groups.defns[0].size, 3);
}

TEST_F(GroupHomeTest, DamagedFilesAreReportedAndKept) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    // How many groups are kept: those read before the damaged one.
    int loaded;
    const char* message;
  };
  // Two groups; the second record starts at 1206 + 4 + 4 + 6 = 1220.
  const Case cases[] = {
      {"a negative count", [](std::vector<uint8_t>& b) { PutI16(b.data(), -1); }, 0,
       "groups.bin: its header counts -1 groups, outside 0 to 300"},
      {"too many groups", [](std::vector<uint8_t>& b) { PutI16(b.data(), 301); }, 0,
       "groups.bin: its header counts 301 groups, outside 0 to 300"},
      {"a cut header", [](std::vector<uint8_t>& b) { b.resize(600); }, 0,
       "Error reading header!  Help!\ngroups.bin: its header is cut short"},
      {"too many members", [](std::vector<uint8_t>& b) { PutI16(b.data() + 1222, 752); }, 1,
       "groups.bin: group 2 counts 752 members, outside 0 to 751"},
      {"a record too short for its name",
       [](std::vector<uint8_t>& b) { PutI16(b.data() + 1220, 8); }, 1,
       "groups.bin: group 2 has a record length of 8, too short for its members and name"},
      {"a name over 21 characters",
       [](std::vector<uint8_t>& b) {
         // A length of 38 covers 4 bytes of words, 4 of members and 30 of name, so the record is
         // consistent and fails on the name alone.
         PutI16(b.data() + 1220, 4 + 4 + 30);
         b.resize(1220 + 8);
         b.insert(b.end(), 30, 'x');
       },
       1, "groups.bin: group 2 has a name of more than 21 characters"},
      {"a record past the end", [](std::vector<uint8_t>& b) { b.resize(1222); }, 1,
       "Error reading group definition.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = EncodeGroups({{"goods", {1, 2}}, {"energy", {2, 4}}});
    c.damage(bytes);
    WriteBytes("groups.bin", bytes);
    std::string out = Load();
    // The message has to open the output; what follows it is left unchecked.
    EXPECT_EQ(out.find(c.message), 0u) << out;
    EXPECT_EQ(groups.loaded, c.loaded);
    EXPECT_EQ(groups.find("energy"), -1);
    EXPECT_EQ(ReadBytes("groups.bin"), bytes);
    // kivo-data finds no groups in a file the run reports.
    std::vector<std::string> names;
    // This holds even where the run keeps the first group: one bad record makes the decoder fail
    // for the whole file.
    EXPECT_FALSE(DecodeGroupNames(bytes, &names));
  }
}

TEST_F(GroupHomeTest, AFileCutAnywhereLoadsOnlyWholeRecords) {
  std::vector<uint8_t> whole = EncodeGroups({{"goods", {1, 2, 3}}, {"energy", {2, 4}}});
  // From 2 bytes on the count is readable and says 2, so the file isn't taken for an empty one and
  // rewritten. The first record ends at 1206 + 16 = 1222, and cuts beyond that may keep one group.
  for (size_t size = 2; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    WriteBytes("groups.bin",
               std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)));
    Load();
    EXPECT_LT(groups.loaded, 2);
    EXPECT_EQ(ReadBytes("groups.bin").size(), size);
  }
}

}  // namespace
