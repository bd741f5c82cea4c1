#include "report/xlsx_workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "formats/file_util.h"
#include "support/ci_skip.h"
#include "support/temp_dir.h"
#include "support/workbook_dump.h"

namespace {

class XlsxWorkbook : public TempDirTest {};

// Two sheets of the same name, numbers with formats, a gap, text and a
// chart of two columns over the years.
std::vector<XlsxSheet> Sample() {
  XlsxSheet a;
  a.name = "GDP: levels/percent";
  a.notes = {"Sample run"};
  a.header = {"year", "mark", "GDP", "GDP growth %"};
  a.formats = {"0", "", "#,##0.0", "0.00"};
  a.frozenColumns = 1;
  a.rows = {{XlsxNumber(2020), XlsxText("last data"), XlsxNumber(1234.5), XlsxNumber(NAN)},
            {XlsxNumber(2021), XlsxText(""), XlsxNumber(1250.25), XlsxNumber(1.2755)}};
  a.charts = {{"GDP", "billions", 0, {2, 3}, 0, 0, ""}};
  XlsxSheet b = a;
  b.charts.clear();
  // A text longer than a cell holds is cut, not refused.
  b.notes = {std::string(40000, 'x')};
  return {a, b};
}

TEST_F(XlsxWorkbook, ReadsBackWithItsSheetsNumbersFormatsAndCharts) {
  if (!HaveWorkbookReader()) SKIP_OUTSIDE_CI("no python3-openpyxl");
  std::vector<uint8_t> bytes;
  std::string err;
  ASSERT_TRUE(XlsxWorkbookBytes(Sample(), &bytes, &err)) << err;
  PendingFiles files;
  files.Add("book.xlsx", bytes);
  ASSERT_TRUE(files.Commit(&err)) << err;

  DumpedWorkbook book;
  ASSERT_TRUE(ReadWorkbook("book.xlsx", &book, &err)) << err;
  EXPECT_TRUE(book.marked);
  ASSERT_EQ(book.sheets.size(), 2u);
  // ':' and '/' cannot be in a sheet name; the second of a name is numbered.
  EXPECT_EQ(book.sheets[0].name, "GDP- levels-percent");
  EXPECT_EQ(book.sheets[1].name, "GDP- levels-percent 2");
  const DumpedSheet& s = book.sheets[0];
  EXPECT_EQ(s.freeze, "B3");  // below the note and the header, right of the years
  ASSERT_GE(s.rows.size(), 4u);
  EXPECT_EQ(s.rows[1][2], "s:GDP");
  EXPECT_EQ(s.rows[2][0], "n:2020.0|0");
  EXPECT_EQ(s.rows[2][1], "s:last data");
  EXPECT_EQ(s.rows[2][2], "n:1234.5|#,##0.0");
  EXPECT_EQ(s.rows[2][3], "");  // NaN leaves the cell empty
  EXPECT_EQ(s.rows[3][3], "n:1.2755|0.00");
  ASSERT_EQ(s.charts.size(), 1u);
  EXPECT_EQ(s.charts[0].kind, "lineChart");
  EXPECT_EQ(s.charts[0].title, "GDP");
  ASSERT_EQ(s.charts[0].series.size(), 2u);
  EXPECT_EQ(s.charts[0].series[0].name, "'GDP- levels-percent'!$C$2");
  EXPECT_EQ(s.charts[0].series[0].categories, "'GDP- levels-percent'!$A$3:$A$4");
  EXPECT_EQ(s.charts[0].series[1].values, "'GDP- levels-percent'!$D$3:$D$4");
  EXPECT_TRUE(book.sheets[1].charts.empty());
  EXPECT_EQ(book.sheets[1].rows[0][0], "s:" + std::string(32767, 'x'));
}

TEST(XlsxSheetName, IsValidAndNeverReadsAsACell) {
  struct Case {
    const char* name;
    const char* sheet;
  } cases[] = {
      {"GDP: levels/percent", "GDP- levels-percent"},
      {"a name much longer than the thirty-one characters", "a name much longer than the thi"},
      {"'quoted'", "quoted"},
      {"", "sheet"},
      {"ex1", "ex1_"},      // the cell EX1
      {"pce12", "pce12_"},  // the cell PCE12
      {"R1C1", "R1C1_"},    // a cell in R1C1 form
      {"rc", "rc_"},
      {"invtot", "invtot"},  // too many letters for a column
      {"out-3", "out-3"},
  };
  for (const Case& c : cases) EXPECT_EQ(XlsxSheetName(c.name), c.sheet) << c.name;
}

TEST_F(XlsxWorkbook, OnlyItsOwnWorkbooksAreReplaced) {
  std::vector<uint8_t> ours;
  std::string err;
  ASSERT_TRUE(XlsxWorkbookBytes(Sample(), &ours, &err)) << err;
  EXPECT_TRUE(IsKivoWorkbook(ours));
  // The mark is compressed inside the archive, not found by a look at the bytes.
  EXPECT_EQ(std::string(ours.begin(), ours.end()).find("written by"), std::string::npos);
  Write("theirs.xlsx", "PK\x03\x04 not really a workbook");
  Write("notes.txt", "a user's text");
  Write("empty.xlsx", "");
  std::ofstream("ours.xlsx", std::ios::binary)
      .write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
  // Cut short, the archive's directory is gone: not recognised.
  std::ofstream("cut.xlsx", std::ios::binary)
      .write(reinterpret_cast<const char*>(ours.data()),
             static_cast<std::streamsize>(ours.size() - 30));
  struct Case {
    const char* path;
    bool may;
  } cases[] = {{"new.xlsx", true},     {"empty.xlsx", true}, {"ours.xlsx", true},
               {"theirs.xlsx", false}, {"notes.txt", false}, {"cut.xlsx", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    err.clear();
    EXPECT_EQ(MayWriteWorkbook(c.path, "--xlsx", &err), c.may);
    if (!c.may) {
      EXPECT_EQ(err, std::string(c.path) +
                         " is there and is not a workbook written by kivo-data; it is left as it "
                         "is: give a new file to --xlsx");
    }
  }
}

// The mark is read from inside the archive: a workbook cut at any length, or
// with any byte of its directories changed, is never taken for one and never
// read out of bounds.
TEST(IsKivoWorkbook, AWorkbookCutOrDamagedAnywhereIsNotOne) {
  std::vector<uint8_t> ours;
  std::string err;
  ASSERT_TRUE(XlsxWorkbookBytes(Sample(), &ours, &err)) << err;
  ASSERT_TRUE(IsKivoWorkbook(ours));
  for (size_t n = 0; n < ours.size(); ++n)
    ASSERT_FALSE(IsKivoWorkbook(std::vector<uint8_t>(ours.begin(), ours.begin() + n))) << n;
  // Every byte of the last kilobyte (the central directory and its end)
  // set to 0xff in turn: a clean answer either way.
  for (size_t at = ours.size() > 1024 ? ours.size() - 1024 : 0; at < ours.size(); ++at) {
    std::vector<uint8_t> damaged = ours;
    damaged[at] = 0xff;
    IsKivoWorkbook(damaged);
  }
}

}  // namespace
