/*
 * Pins down the bytes that the fix bank and group encoders write, by comparing a whole buffer or
 * by reading integers and strings back at fixed offsets. Each test builds its own buffer from
 * small inputs, so none depends on another. The last group test also feeds encoded files, whole
 * and cut short, to DecodeGroupNames, to check that reader and writer agree.
 */
#include <gtest/gtest.h>

#include "store/bytes.h"
#include "store/fix_bank.h"
#include "store/group_home.h"

namespace {

TEST(FixBankWriter, EmptyBankHasHeadsOnly) {
  std::vector<uint8_t> b = EncodeEmptyFixBank(3);
  // A 16-bit 0, a 16-bit 3 with its low byte first, then three heads of -1: 2 + 2 + 3 * 2 = 10
  // bytes.
  const std::vector<uint8_t> want = {0, 0, 3, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(b, want);
}

TEST(FixBankWriter, RecordsGapAndTexts) {
  std::vector<Fix> fixes(3);
  fixes[0].sector = 2;
  fixes[0].type = 'e';
  fixes[0].text = "x+1";
  fixes[0].fromYear = 2020;
  fixes[0].toYear = 2025;
  fixes[0].next = 2;
  fixes[1].isGroup = 1;
  fixes[1].groupName = "goods";
  fixes[1].options = "s";
  fixes[2].text = "y";
  std::vector<uint8_t> b = EncodeFixBank({0, -1}, fixes);
  const size_t records = 4 + 2 * 2;
  // The size allows 88 bytes a fix, but the records lie 80 apart: the other 8 * 3 = 24 bytes
  // follow the last record and must be zero. The texts start at 8 + 264 = 272.
  const size_t texts = records + 88 * 3;
  ASSERT_EQ(b.size(), texts + 4 + 2);
  EXPECT_EQ(GetI16(&b[0]), 3);
  EXPECT_EQ(GetI16(&b[2]), 2);
  EXPECT_EQ(GetI16(&b[4]), 0);
  EXPECT_EQ(GetI16(&b[6]), -1);
  const uint8_t* f0 = &b[records];
  EXPECT_EQ(GetI16(f0 + 0), 2);
  EXPECT_EQ(GetI16(f0 + 8), 2);
  EXPECT_EQ(f0[39], 'e');
  EXPECT_EQ(GetI16(f0 + 70), 2020);
  EXPECT_EQ(GetI16(f0 + 72), 2025);
  // The length counts the closing zero, so "x+1" gives 4, and the text of fix 2 starts at 4 in the
  // text area.
  EXPECT_EQ(GetI16(f0 + 74), 4);
  EXPECT_EQ(GetI32(f0 + 76), 0);
  const uint8_t* f1 = f0 + 80;
  EXPECT_EQ(GetI16(f1 + 2), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(f1 + 12), "goods");
  EXPECT_STREQ(reinterpret_cast<const char*>(f1 + 55), "s");
  EXPECT_EQ(GetI16(f1 + 74), 0);
  const uint8_t* f2 = f1 + 80;
  EXPECT_EQ(GetI16(f2 + 74), 2);
  EXPECT_EQ(GetI32(f2 + 76), 4);
  for (size_t k = records + 80 * 3; k < texts; ++k) EXPECT_EQ(b[k], 0) << k;
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[texts]), "x+1");
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[texts + 4]), "y");
}

TEST(GroupsWriter, EmptyFileIsTheBareHeader) {
  std::vector<uint8_t> b = EncodeGroups({});
  ASSERT_EQ(b.size(), 1206u);
  EXPECT_EQ(GetI16(&b[0]), 0);
  EXPECT_EQ(GetI32(&b[2]), 1206);
  EXPECT_EQ(GetI32(&b[6]), 1206);
  for (size_t k = 10; k < b.size(); ++k) EXPECT_EQ(b[k], 0);
}

TEST(GroupsWriter, RecordsFollowTheHeader) {
  std::vector<uint8_t> b = EncodeGroups({{"goods", {1, 2, 3}}, {"e", {4}}});
  // goods: 4 + 6 + 6 = 16 bytes; e: 4 + 2 + 2 = 8 bytes.
  ASSERT_EQ(b.size(), 1206u + 16 + 8);
  EXPECT_EQ(GetI16(&b[0]), 2);
  EXPECT_EQ(GetI32(&b[2]), 1230);
  // From offset 6 on come the start of each record and then the end of the last: 1206, 1206 + 16 =
  // 1222, 1222 + 8 = 1230.
  EXPECT_EQ(GetI32(&b[6]), 1206);
  EXPECT_EQ(GetI32(&b[10]), 1222);
  EXPECT_EQ(GetI32(&b[14]), 1230);
  EXPECT_EQ(GetI32(&b[18]), 0);
  const uint8_t* g0 = &b[1206];
  EXPECT_EQ(GetI16(g0), 16);
  EXPECT_EQ(GetI16(g0 + 2), 3);
  EXPECT_EQ(GetI16(g0 + 4), 1);
  EXPECT_EQ(GetI16(g0 + 8), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(g0 + 10), "goods");
  EXPECT_EQ(GetI16(&b[1222]), 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[1228]), "e");
}

TEST(GroupsWriter, NamesReadBackAndAFileCutShortIsNone) {
  std::vector<uint8_t> b = EncodeGroups({{"goods", {1, 2, 3}}, {"e", {4}}});
  std::vector<std::string> names;
  ASSERT_TRUE(DecodeGroupNames(b, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"goods", "e"}));
  // `names` still holds two entries here, so this also shows that a read replaces what was there.
  ASSERT_TRUE(DecodeGroupNames(EncodeGroups({}), &names));
  EXPECT_TRUE(names.empty());
  // Cut at every length short of the last record's end: no names. Below the
  // two bytes of the count a run reads no groups and makes the file again.
  for (size_t cut = 0; cut < b.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(
        DecodeGroupNames(
            std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut)), &names),
        cut < 2);
    EXPECT_TRUE(names.empty());
  }
}

}  // namespace
