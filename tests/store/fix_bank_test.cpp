/*
 * Checks that a FixBank opens from a .fin file beside an open VAM file, answers questions about
 * its fixes, and is refused whole when its bytes don't fit. The fixture first writes and opens
 * hist.vam, because the bank's head table must have one entry for each directory entry there. Test
 * bytes come from the encoders, go to disk through Open, and are judged by the text printed and by
 * the bank's status, count and heads. Fixes are numbered from 0 in the code but from 1 in the
 * messages.
 */
#include "store/fix_bank.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/console.h"
#include "store/bytes.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "store/vam_file.h"
#include "store/vam_fixture.h"

namespace {

// A VAM file with the vectors pce, im and fix over 2000..2005.
VamLayout FixLayout() {
  VamLayout layout;
  layout.firstYear = 2000;
  layout.lastYear = 2005;
  layout.title = "fix test";
  layout.entries = {{"pce", 5, 1, 0, 'v', -1, "", ""},
                    {"im", 5, 1, 0, 'v', -1, "", ""},
                    {"fix", 10, 1, 0, 'v', -1, "", ""}};
  return layout;
}

// hasText and next keep their defaults, so an empty text here means no text at all, and the fix
// ends its chain unless a test links it on.
Fix Sector(int16_t sector, char type, int16_t from, int16_t to, std::string text = "") {
  Fix f;
  f.sector = sector;
  f.group = -1;
  f.type = type;
  f.fromYear = from;
  f.toYear = to;
  f.text = std::move(text);
  return f;
}

// The number 7 is no index into the groups the tests load, so a number kept as read can be told
// from one that was looked up.
Fix Group(std::string name, char type, std::string options = "") {
  Fix f;
  f.isGroup = 1;
  f.groupName = std::move(name);
  f.group = 7;
  f.type = type;
  f.options = std::move(options);
  f.fromYear = 2001;
  f.toYear = 2003;
  return f;
}

class FixBankTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::string err;
    VamLayout layout = FixLayout();
    // The file is written with its suffix but opened without it. It has to be open before a bank
    // is, since the bank is checked against its directory.
    ASSERT_TRUE(WriteVamFile("hist.vam", layout, FixtureRecords(layout), &err)) << err;
    ASSERT_EQ(vam.open("hist", 0), 0);
  }
  // Opens "fixes.fin" holding `bytes`; returns what was printed, the pause
  // prompts included.
  std::string Open(const std::vector<uint8_t>& bytes) {
    WriteBytes("fixes.fin", bytes);
    return OpenFile("fixes");
  }
  std::string OpenFile(const std::string& name) {
    ScopedConsole console;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bank.open(name, vam);
    std::string out = testing::internal::GetCapturedStdout();
    // Standard output comes first and standard error after it, whatever order they were written
    // in, so a pause prompt stands last in an expected string.
    return out + testing::internal::GetCapturedStderr();
  }
  VamFile vam;
  FixBank bank;
};

// Three fixes on pce (the second without a text) and one on im.
std::vector<uint8_t> ThreeOnPce() {
  // The heads {0, 3, -1} and the links 0 -> 1 -> 2 give pce the first three fixes, im the fourth,
  // and the entry "fix" none. Heads and links are indexes into this array.
  std::vector<Fix> fixes = {Sector(3, 'e', 2001, 2004, "pce3 * 2"), Sector(3, 'm', 2000, 2005),
                            Group("goods", 'f', "s"), Sector(1, 'c', 2002, 2002, "fixval + 1")};
  fixes[0].next = 1;
  fixes[1].next = 2;
  return EncodeFixBank({0, 3, -1}, fixes);
}

TEST_F(FixBankTest, ReadsChainsRecordsAndTexts) {
  std::vector<uint8_t> bytes = ThreeOnPce();
  // The text area starts 88 bytes a fix after the heads, not 80.
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4 + 2 * 3 + 88 * 4])), "pce3 * 2");
  EXPECT_EQ(Open(bytes), "");
  ASSERT_EQ(bank.status, 1);
  EXPECT_EQ(bank.kind, 'f');
  EXPECT_EQ(bank.count, 4);
  // The array has 500 slots though the file holds 4 fixes, so count, not size(), tells which slots
  // are in use.
  EXPECT_EQ(bank.fixes.size(), 500u);
  EXPECT_EQ(bank.baseYear, 2000);
  EXPECT_EQ(bank.periods, 6);
  EXPECT_EQ(bank.head(0), 0);
  EXPECT_EQ(bank.head(1), 3);
  // Entry 2 exists but has no fixes, while 3 is past the directory; both answer -1.
  EXPECT_EQ(bank.head(2), -1);
  EXPECT_EQ(bank.head(3), -1);
  EXPECT_EQ(bank.fixes[0].next, 1);
  EXPECT_EQ(bank.fixes[2].next, -1);
  EXPECT_EQ(bank.fixes[2].groupName, "goods");
  EXPECT_EQ(bank.fixes[2].type, 'f');
  EXPECT_TRUE(FixBank::hasOption(bank.fixes[2], 's'));
  EXPECT_FALSE(FixBank::hasOption(bank.fixes[1], 's'));
  // Zero is no option letter: a search that took the end of the options string for a match would
  // say yes here.
  EXPECT_FALSE(FixBank::hasOption(bank.fixes[2], 0));
  // The fix without a text does not move the next text.
  EXPECT_STREQ(bank.fixText(0), "pce3 * 2");
  EXPECT_EQ(bank.fixText(1), nullptr);
  EXPECT_EQ(bank.fixText(2), nullptr);
  EXPECT_STREQ(bank.fixText(3), "fixval + 1");
  // The first text takes 8 characters and its zero, so the next one starts at offset 9.
  EXPECT_EQ(bank.fixes[3].textOffset, 9);
  // The valid numbers are 0 to count - 1; -1 and 4 lie just outside and give -1 instead of a year.
  for (auto [i, year] : {std::pair{0, 2001}, {3, 2002}, {-1, -1}, {4, -1}}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bank.startYear(i), year);
  }
  // Fix i's value is element i + 1 of the vector "fix" (entry 2).
  float v = 0;
  ASSERT_EQ(bank.fixValueIn(1, 2003, &v), 0);
  EXPECT_EQ(v, FixtureValue(2, 3, 2));
  EXPECT_EQ(bank.fixValueIn(4, 2003, &v), -1);
}

TEST_F(FixBankTest, AnEmptyBankOpensWithoutFixes) {
  EXPECT_EQ(Open(EncodeEmptyFixBank(3)), "");
  EXPECT_EQ(bank.status, 1);
  EXPECT_EQ(bank.count, 0);
  EXPECT_EQ(bank.fixText(0), nullptr);
}

TEST_F(FixBankTest, AMissingBankIsReportedWithAPause) {
  EXPECT_EQ(OpenFile("absent"),
            "\r\n Cannot open index file absent.fin\r\nNo bank now assigned\r\n"
            "\nTap a key to continue.  ESC to exit.");
  EXPECT_EQ(bank.status, -1);
}

// The bank kivo-data writes is the bank the program reads, field by field, and
// a bank read is written back to the same bytes.
TEST(FixBankCodec, EveryFieldReadsBackAndWritesBackTheSame) {
  Fix full = Group(std::string(24, 'g'), 'h', std::string(14, 'o'));
  full.next = 1;
  // -2 would come back changed if the sign were lost, and 300 if one byte alone were kept.
  full.word4 = -2;
  full.word6 = 300;
  full.sector = 17;
  full.word10 = 4;
  full.carried = "carried bytes";
  full.fromYear = 1999;
  full.toYear = 2031;
  full.text = "gdp * 1.5";
  Fix emptyText = Sector(2, 'x', 2000, 2001);
  emptyText.hasText = true;  // a text of only its zero
  const std::vector<Fix> fixes = {full, emptyText, Sector(3, 'c', 2002, 2002, "out3")};
  const std::vector<uint8_t> bytes = EncodeFixBank({0, -1, 2}, fixes);
  FixBank bank;
  std::string why;
  // The 3 is the number of directory entries the head table has to match.
  ASSERT_TRUE(bank.decode(bytes, 3, "hist.vam", &why)) << why;
  ASSERT_EQ(bank.count, 3);
  EXPECT_EQ(bank.heads, (std::vector<int16_t>{0, -1, 2}));
  for (size_t i = 0; i < fixes.size(); ++i) {
    SCOPED_TRACE(i);
    const Fix& in = fixes[i];
    const Fix& out = bank.fixes[i];
    EXPECT_EQ(
        std::tie(out.next, out.isGroup, out.word4, out.word6, out.sector, out.word10, out.groupName,
                 out.group, out.type, out.carried, out.options, out.fromYear, out.toYear, out.text),
        std::tie(in.next, in.isGroup, in.word4, in.word6, in.sector, in.word10, in.groupName,
                 in.group, in.type, in.carried, in.options, in.fromYear, in.toYear, in.text));
    // A fix given a text leaves hasText unset, and the encoder writes its text all the same; once
    // read back, the flag is set.
    EXPECT_EQ(out.hasText, in.hasText || !in.text.empty());
  }
  // The slots after the third hold no fixes and would be encoded as if they did, so they are cut
  // off.
  EXPECT_EQ(EncodeFixBank(bank.heads, std::vector<Fix>(bank.fixes.begin(), bank.fixes.begin() + 3)),
            bytes);
}

TEST_F(FixBankTest, DamagedBanksAreRefusedWhole) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> tooMany = EncodeEmptyFixBank(3);
  // The count is the first word of the file; 501 is one more than fits.
  PutI16(tooMany.data(), 501);
  // The links run 0 -> 1 -> 0, so following them from head 0 comes back to the first fix and would
  // never end without a check.
  std::vector<Fix> loop = {Sector(1, 'm', 2000, 2001), Sector(2, 'm', 2000, 2001)};
  loop[0].next = 1;
  loop[1].next = 0;
  std::vector<Fix> beyond = {Sector(1, 'm', 2000, 2001)};
  beyond[0].next = 5;
  std::vector<uint8_t> longText = ThreeOnPce();
  // The last text is "fixval + 1" with its zero, 11 bytes; 8 of them remain, with no zero to end
  // it.
  longText.resize(longText.size() - 3);
  const Case cases[] = {
      {"an empty file", {}, "it ends before its counts"},
      {"more than 500 fixes", tooMany, "it holds 501 fixes, more than the 500 a bank can hold"},
      {"a head table of another VAM file", EncodeFixBank({0, -1}, {Sector(1, 'm', 2000, 2001)}),
       "its head table has 2 entries but hist.vam has 3 directory entries"},
      {"a chain that loops", EncodeFixBank({0, -1, -1}, loop), "fix 1 is reached twice"},
      {"a chain beyond the fixes", EncodeFixBank({0, -1, -1}, beyond),
       "a chain of fixes points to fix 6 of 1"},
      {"a head beyond the fixes", EncodeFixBank({-1, 2, -1}, {Sector(1, 'm', 2000, 2001)}),
       "a chain of fixes points to fix 3 of 1"},
      {"a head in a bank without fixes", EncodeFixBank({-1, 0, -1}, {}),
       "a chain of fixes points to fix 1 of 0"},
      {"a text cut short", longText, "the text of fix 4 runs past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = Open(c.bytes);
    // The reason on standard error, the run's own lines on standard output.
    EXPECT_NE(out.find(std::string("\nfixes.fin cannot be used: ") + c.reason), std::string::npos)
        << out;
    EXPECT_NE(out.find("\r\nCannot read fix file\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nTap a key to continue.  ESC to exit."), std::string::npos) << out;
    // Nothing of a refused bank can be reached: even entry 0, whose head is 0 in some of these
    // files, answers -1.
    EXPECT_EQ(bank.status, -1);
    EXPECT_EQ(bank.count, 0);
    EXPECT_EQ(bank.head(0), -1);
  }
}

TEST_F(FixBankTest, ABankCutAnywhereIsRefused) {
  std::vector<uint8_t> whole = ThreeOnPce();
  // The whole bank is 4 + 6 + 4 * 88 + 9 + 11 = 382 bytes. The longest cut, 381, lacks just the
  // zero of the last text and still has to fail.
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    Open(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)));
    // Only the counts of a bank are enough when they say it holds no fixes.
    EXPECT_EQ(bank.status, -1);
  }
  // The same object takes the whole bank after all those refusals, so a failed open doesn't spoil
  // a later one.
  Open(whole);
  EXPECT_EQ(bank.status, 1);
}

TEST_F(FixBankTest, GroupNamesResolveExactly) {
  // Fix 0 alone is on a chain. The others hang from no head and are still resolved, so the lookup
  // can't go by chains.
  std::vector<Fix> fixes = {Group("goods", 'c'), Group("Goods", 'c'), Group("all", 'm'),
                            Sector(2, 'm', 2000, 2001)};
  fixes[3].group = 9;
  Open(EncodeFixBank({0, -1, -1}, fixes));
  WriteBytes("groups.bin", EncodeGroups({{"energy", {2, 4}}, {"goods", {1, 2, 3}}}));
  GroupHome groups;
  testing::internal::CaptureStdout();
  groups.load();
  // The names are looked up in the loaded groups, so load() comes first. "goods" is the second
  // group of the file and becomes 1.
  bank.resolveGroups(groups);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cannot find group Goods.\nCannot find group all.\n");
  EXPECT_EQ(bank.fixes[0].group, 1);
  EXPECT_EQ(bank.fixes[1].group, 7);  // kept as read
  EXPECT_EQ(bank.fixes[2].group, 7);
  // A fix that isn't for a group loses the number it was read with, here 9.
  EXPECT_EQ(bank.fixes[3].group, -1);
}

}  // namespace
