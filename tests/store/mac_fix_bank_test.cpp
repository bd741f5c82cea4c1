/*
 * Checks that MacFixBank opens a pair of files, values in .bnk and names, records and texts in
 * .ind, and refuses the pair if either is missing, damaged or cut. FourFixes builds one image from
 * which both files are made, so they agree until a test changes one. Write puts them on disk; Open
 * keeps the return value in result and hands back the printed text. The numbers in the values tell
 * which fix and year they belong to, so a read from the wrong place shows.
 */
#include "store/mac_fix_bank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "images/mac_fix_bank_writer.h"
#include "store/bytes.h"
#include "store/vam_fixture.h"

namespace {

// Four fixes over 30 years from 95; fix k's value i is k * 100 + i; the
// second has no text.
MacroFixBankImage FourFixes() {
  MacroFixBankImage bank;
  bank.baseYear = 95;
  bank.periods = 30;
  bank.title = "Macro fixes";
  // The empty braces are the values, filled in below. "invtot" comes twice with different types,
  // so the series alone doesn't identify a fix.
  const MacroFixImage fixes[] = {{"invtot", 'e', 2000, {}, "invtot * 1.1"},
                                 {"gdp", 'm', 1998, {}, ""},
                                 {"invtot", 'f', 2001, {}, "gdp"},
                                 {"pcetot", 'r', 2002, {}, ""}};
  for (int k = 0; k < 4; ++k) {
    MacroFixImage f = fixes[k];
    for (int i = 0; i < 30; ++i) f.values.push_back(static_cast<float>(k * 100 + i));
    bank.fixes.push_back(f);
  }
  // The 'r' fix keeps its rho in the first value and a year in the second; the fraction in 2003.7
  // shows whether the year is cut or rounded.
  bank.fixes[3].values[0] = 0.5f;
  bank.fixes[3].values[1] = 2003.7f;
  return bank;
}

class MacFixBankTest : public TempDirTest {
 protected:
  void Write(const MacroFixBankImage& image) {
    WriteBytes("mfix.bnk", MacroFixBankBytes(image));
    WriteBytes("mfix.ind", MacroFixIndexBytes(image));
  }
  // Opens "mfix"; returns what was printed.
  std::string Open(const std::string& name = "mfix") {
    ScopedConsole console;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result = bank.open(name);
    // Standard output stands before standard error, whatever order they were written in.
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
  }
  MacFixBank bank;
  int result = 0;
};

// The definition records the program reads are written back to the same
// bytes, carried fields and a text of only its zero included.
TEST(MacFixRecords, ReadBackAndWrittenBackTheSame) {
  MacroFixBankImage image = FourFixes();
  std::vector<uint8_t> ind = MacroFixIndexBytes(image);
  MacFixBank bank;
  std::string why, catalogue;
  ASSERT_TRUE(bank.decodeIndex(ind, &why, &catalogue)) << why;
  ASSERT_EQ(bank.records.size(), 4u);
  // The type letter of the image comes back in the field spare.
  EXPECT_EQ(bank.records[0].spare, 'e');
  EXPECT_EQ(bank.records[2].fromYear, 2001);
  EXPECT_EQ(bank.records[2].text, "gdp");
  // The records are the end of the index, so its size less theirs is where they start; all before
  // that is the count, offsets and names.
  const size_t tail = ind.size() - EncodeMacFixRecords(bank.records).size();
  EXPECT_EQ(EncodeMacFixRecords(bank.records), std::vector<uint8_t>(ind.begin() + tail, ind.end()));

  bank.records[1].carried = "carried";
  bank.records[1].word18 = 7;
  // This adds a text of one zero byte to fix 1, which had none. The text of fix 2 moves on by that
  // byte and must still read "gdp".
  bank.records[1].hasText = true;  // an empty text
  // The count, offsets and names are kept as they were, and the changed records go in behind them.
  std::vector<uint8_t> changed(ind.begin(), ind.begin() + tail);
  const std::vector<uint8_t> records = EncodeMacFixRecords(bank.records);
  changed.insert(changed.end(), records.begin(), records.end());
  MacFixBank again;
  ASSERT_TRUE(again.decodeIndex(changed, &why, &catalogue)) << why;
  EXPECT_EQ(again.records[1].carried, "carried");
  EXPECT_EQ(again.records[1].word18, 7);
  EXPECT_TRUE(again.records[1].hasText);
  EXPECT_EQ(again.records[2].text, "gdp");
  EXPECT_EQ(EncodeMacFixRecords(again.records), records);
}

TEST_F(MacFixBankTest, ReadsNamesRecordsTextsAndValues) {
  MacroFixBankImage image = FourFixes();
  // A fix takes 1 byte and 30 values of 4 bytes, 121 in all. 1998 is the fourth year, so its value
  // lies at 328 + 1 + 3 * 4 = 341.
  std::vector<uint8_t> bnk = MacroFixBankBytes(image);
  // Fix 2's record starts at 86 + 2 * 121 = 328; its value for 1998 is at 341.
  EXPECT_EQ(GetF32(bnk.data() + 341), 203.0f);
  Write(image);
  EXPECT_EQ(Open(), "");
  ASSERT_EQ(result, 0);
  EXPECT_EQ(bank.status, 1);
  EXPECT_EQ(bank.kind, 'm');
  EXPECT_EQ(bank.count, 4);
  // The file holds 95, and the bank gives the full year; the 30 periods run from 1995 to 2024.
  EXPECT_EQ(bank.baseYear, 1995);
  EXPECT_EQ(bank.periods, 30);
  EXPECT_EQ(bank.title, "Macro fixes");
  std::string name;
  ASSERT_EQ(bank.fixName(2, &name), 0);
  // A fix is named by its series, a colon and its type, which keeps the two invtot fixes apart.
  EXPECT_EQ(name, "invtot:f");
  EXPECT_EQ(bank.fixName(4, &name), -1);
  EXPECT_STREQ(bank.fixText(0), "invtot * 1.1");
  EXPECT_EQ(bank.fixText(1), nullptr);
  EXPECT_STREQ(bank.fixText(2), "gdp");  // not moved by the fix without a text
  EXPECT_EQ(bank.fixText(4), nullptr);
  EXPECT_EQ(bank.startYear(1), 1998);
  EXPECT_EQ(bank.startYear(4), -1);
  EXPECT_EQ(bank.startYear(-1), -1);

  float v = 0;
  ASSERT_EQ(bank.fixValueIn(2, 1998, &v), 0);
  EXPECT_EQ(v, 203.0f);
  // 2024 is the last year, index 29, hence 100 + 29.
  ASSERT_EQ(bank.fixValueIn(1, 2024, &v), 0);
  EXPECT_EQ(v, 129.0f);
  EXPECT_EQ(bank.fixValueIn(1, 2025, &v), -1);  // past the bank's years
  EXPECT_EQ(bank.fixValueIn(1, 1994, &v), -1);
  std::vector<float> values;
  ASSERT_EQ(bank.fixval(1, values), 0);
  ASSERT_EQ(values.size(), 30u);
  EXPECT_EQ(values[0], 100.0f);
  EXPECT_EQ(values[29], 129.0f);
  float rho = 0;
  int16_t rs = 0;
  ASSERT_EQ(bank.readRho(3, &rho, &rs), 0);
  EXPECT_EQ(rho, 0.5f);
  // The year is cut to 2003, not rounded to 2004.
  EXPECT_EQ(rs, 2003);
}

TEST_F(MacFixBankTest, MissingFilesAreReported) {
  EXPECT_EQ(Open("absent"), "\r\nCannot open absent.bnk\r\nNo bank now assigned\r\n");
  EXPECT_EQ(result, -1);
  // After a failed open the kind is 'x', not 'm'.
  EXPECT_EQ(bank.kind, 'x');
  // With the .bnk file alone on disk the message changes to the index, so the .bnk file is opened
  // first.
  WriteBytes("mfix.bnk", MacroFixBankBytes(FourFixes()));
  EXPECT_EQ(Open(), "\r\n Cannot open index file mfix.ind\r\nNo bank now assigned\r\n");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(bank.status, -1);
}

TEST_F(MacFixBankTest, DamagedBanksAreRefusedWhole) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>& bnk, std::vector<uint8_t>& ind);
    const char* message;
  };
  // The index: count at 0, offsets at 2..11, names from 12.
  const Case cases[] = {
      {"a name offset past the names",
       [](std::vector<uint8_t>&, std::vector<uint8_t>& ind) { PutI16(ind.data() + 4, 900); },
       "mfix.ind cannot be used: the name of fix 2 lies outside the names block"},
      {"a name over 30 characters",
       [](std::vector<uint8_t>&, std::vector<uint8_t>& ind) {
         MacroFixBankImage image = FourFixes();
         // 29 letters with the colon and the type make 31, one over the limit.
         image.fixes[0].series = std::string(29, 's');
         ind = MacroFixIndexBytes(image);
       },
       "mfix.ind cannot be used: the name of fix 1 has more than 30 characters"},
      {"values cut short", [](std::vector<uint8_t>& bnk, std::vector<uint8_t>&) { bnk.pop_back(); },
       "mfix.bnk cannot be used: it holds fewer than the values of its 4 fixes"},
      {"a negative number of observations",
       [](std::vector<uint8_t>& bnk, std::vector<uint8_t>&) { PutI16(bnk.data() + 4, -3); },
       "mfix.bnk cannot be used: negative number of observations"},
      {"a text past the end",
       [](std::vector<uint8_t>&, std::vector<uint8_t>& ind) { ind.pop_back(); },
       "mfix.ind cannot be used: the text of fix 3 runs past the end of the file"},
      {"an empty index", [](std::vector<uint8_t>&, std::vector<uint8_t>& ind) { ind.clear(); },
       "\r\nCannot read index file.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroFixBankImage image = FourFixes();
    std::vector<uint8_t> bnk = MacroFixBankBytes(image), ind = MacroFixIndexBytes(image);
    c.damage(bnk, ind);
    WriteBytes("mfix.bnk", bnk);
    WriteBytes("mfix.ind", ind);
    // In two of the cases a single byte is gone. The last byte of the .bnk file belongs to a value
    // of fix 4; the last byte of the index ends the text of fix 3, as fix 4 has no text.
    std::string out = Open();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(result, -1);
    // The refusal covers both files: a fault in one leaves no fixes or texts from the other.
    EXPECT_EQ(bank.count, 0);
    EXPECT_EQ(bank.fixText(0), nullptr);
  }
}

TEST_F(MacFixBankTest, FilesCutAnywhereAreRefused) {
  MacroFixBankImage image = FourFixes();
  std::vector<uint8_t> bnk = MacroFixBankBytes(image), ind = MacroFixIndexBytes(image);
  // Here the .bnk file is whole and the index is cut, at lengths from 0 to one byte short; the
  // second loop turns this round. So each refusal comes from the cut file alone.
  for (size_t size = 0; size < ind.size(); ++size) {
    SCOPED_TRACE(size);
    WriteBytes("mfix.bnk", bnk);
    WriteBytes("mfix.ind",
               std::vector<uint8_t>(ind.begin(), ind.begin() + static_cast<long>(size)));
    Open();
    EXPECT_EQ(result, -1);
  }
  // The whole file is 86 + 4 * 121 = 570 bytes, so a cut at 569 leaves the last value one byte
  // short and must still fail.
  for (size_t size = 0; size < bnk.size(); ++size) {
    SCOPED_TRACE(size);
    WriteBytes("mfix.bnk",
               std::vector<uint8_t>(bnk.begin(), bnk.begin() + static_cast<long>(size)));
    WriteBytes("mfix.ind", ind);
    Open();
    EXPECT_EQ(result, -1);
  }
}

}  // namespace
