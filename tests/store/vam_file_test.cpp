/*
 * Tests the reading of VAM files, which hold one record of floats per year with vectors and
 * matrices side by side. Fixtures write a file, VamFile opens it, and what it returns is compared
 * with FixtureValue or PackedValue, which work out the number stored for a year and position.
 * Values come from the file's own records, from packed matrix files it names, or from a companion
 * Vesk bank; matrix rows pass through a cache in the object. Other tests damage files and compare
 * messages word for word, and some check that the data tool's decoder agrees with VamFile.
 */
#include "store/vam_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/console.h"
#include "images/vam_image.h"
#include "images/vesk_writer.h"
#include "store/bytes.h"
#include "store/vam_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// File names in the tests are relative, so the base fixture has to give each test a working folder
// of its own; mkdir("data.d") would fail on a leftover.
class VamFileTest : public TempDirTest {};

TEST_F(VamFileTest, OpensWithOrWithoutExtension) {
  WriteStandardFiles("hist.vam");
  ASSERT_EQ(mkdir("data.d", 0700), 0);
  WriteStandardFiles("data.d/hist.vam");
  // The extension is added when the name has none. A dot in the folder part, as in "data.d/hist"
  // or "./", does not count as one.
  struct Case {
    const char* name;
    const char* fileName;
  } cases[] = {{"hist", "hist.vam"},
               {"hist.vam", "hist.vam"},
               {"data.d/hist", "data.d/hist.vam"},
               {"./data.d/hist.vam", "./data.d/hist.vam"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VamFile vam;
    ASSERT_EQ(vam.open(c.name, 1), 0);
    EXPECT_EQ(vam.fileName, c.fileName);
    EXPECT_EQ(vam.isOpen(), 1);
    EXPECT_EQ(vam.kind, 'v');
    EXPECT_EQ(vam.title, "Test history");
    EXPECT_EQ(vam.firstPeriod, 1);
  }
}

// Names not in the VAM file are looked up in the Vesk bank of the same base name.
TEST_F(VamFileTest, CompanionBankFallback) {
  WriteStandardFiles("hist.vam");
  // gdp is in the bank alone, while xyz3 is in both files with different lengths and values, so
  // the result tells which one was read.
  VeskBankImage bank;
  bank.baseYear = 1990;
  bank.periods = 10;
  bank.title = "companion";
  bank.series = {{"gdp", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {"xyz3", 1, {-1}}};
  std::string err;
  ASSERT_TRUE(WriteVeskBank("hist", bank, &err)) << err;

  struct Case {
    const char* open;
    int check;
    int companionOpen;
    int count;
  } opens[] = {{"hist", 1, 1, 7}, {"hist.vam", 1, 1, 7}, {"hist", 0, 0, 5}};
  // The check argument asks for the companion. When it is opened, its two series are added to the
  // VAM file's 5, giving 7; xyz3 counts in both.
  for (const auto& c : opens) {
    SCOPED_TRACE(testing::Message() << c.open << " " << c.check);
    VamFile vam;
    ASSERT_EQ(vam.open(c.open, c.check), 0);
    EXPECT_EQ(vam.companionOpen, c.companionOpen);
    EXPECT_EQ(vam.count, c.count);
    std::vector<float> values;
    CaptureStdout();
    int result = vam.readSeries("gdp", values, 3);
    std::string printed = GetCapturedStdout();
    if (!c.companionOpen) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(printed, "gdp not found.\n");
      continue;
    }
    // The bank's own number of observations, not the VAM file's years.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // A name in both is read from the VAM file.
    ASSERT_EQ(vam.readSeries("xyz3", values, 3), 0);
    // 16 values, one for each year of the VAM file, and not the single value of the bank.
    EXPECT_EQ(values.size(), 16u);
    EXPECT_EQ(values[0], FixtureValue(0, 0, 3));
    CaptureStdout();
    EXPECT_EQ(vam.readSeries("nosuch", values, 3), -1);
    EXPECT_EQ(GetCapturedStdout(), "nosuch not found.\n");
  }

  // A '.' in a folder name does not cut the base name.
  ASSERT_EQ(mkdir("data.d", 0700), 0);
  WriteStandardFiles("data.d/hist.vam");
  ASSERT_TRUE(WriteVeskBank("data.d/hist", bank, &err)) << err;
  {
    VamFile vam;
    ASSERT_EQ(vam.open("data.d/hist", 1), 0);
    EXPECT_EQ(vam.companionOpen, 1);
  }

  // Without a bank file there is no companion.
  std::remove("hist.bnk");
  VamFile vam;
  // Opening still succeeds, because the bank is optional even when it is asked for.
  ASSERT_EQ(vam.open("hist", 1), 0);
  EXPECT_EQ(vam.companionOpen, 0);
  EXPECT_EQ(vam.companion, nullptr);
}

// Byte for byte, so that a fault shared by the writer and the reader shows.
TEST_F(VamFileTest, GoldenLayouts) {
  VamLayout layout;
  layout.firstYear = 2000;
  layout.lastYear = 2001;
  layout.title = "T";
  layout.entries = {{"a", 2, 1, 0, 'v', -1, "r", "c"}};
  // Numbers are little-endian and the years are floats: 00 00 FA 44 is 2000.0. The data starts at
  // 179, which is the 102-byte header, 17 bytes of directory and two stub fields of 30 bytes.
  std::vector<uint8_t> vam = {
      0x00, 0x00, 0xFA, 0x44, 0x00, 0x20, 0xFA, 0x44,  // first and last year
      0x02, 0x00, 0x00, 0x00, 0xB3, 0x00, 0x00, 0x00,  // nnpy 2, startpsn 179
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 'T'};        // 1 entry, reserved, 0 packed
  // The title field takes 80 bytes from offset 22, so the header ends at 102.
  vam.resize(102, 0);
  // There is one name offset more than there are entries: 0 is where "a" starts and 2 is the end
  // of the name block, counting its terminating zero.
  const std::vector<uint8_t> directory = {0x00, 0x00, 0x02, 0x00,  // name offsets
                                          0x02, 0x00, 0x00, 0x00,  // size
                                          0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 'v', 'a', 0};
  vam.insert(vam.end(), directory.begin(), directory.end());
  vam.push_back('r');
  vam.resize(vam.size() + 29, 0);
  vam.push_back('c');
  vam.resize(vam.size() + 29, 0);
  const std::vector<uint8_t> data = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,
                                     0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40};
  vam.insert(vam.end(), data.begin(), data.end());
  EXPECT_EQ(VamFileBytes(layout, {1, 2, 3, 4}), vam);

  // Two columns numbered from 3, of which the first holds 0. That checks both the column numbering
  // and the leaving out of zero cells.
  PackedMatrixSpec packed;
  packed.title = "P";
  packed.firstYear = packed.lastYear = 2000;
  packed.rows = 1;
  packed.cols = 2;
  packed.firstRow = 1;
  packed.firstCol = 3;
  packed.values = {{0, 5}};
  std::vector<uint8_t> pm = {'P'};
  pm.resize(80, 0);
  const std::vector<uint8_t> counts = {
      0xD0, 0x07, 0xD0, 0x07, 0, 0,         // years 2000..2000, unused
      1,    0,    2,    0,    1, 0, 3, 0,   // 1 row, 2 columns, first row 1, first column 3
      1,    0,    4,    0,    1, 0, 0, 0};  // last row 1, last column 4, 1 cell
  pm.insert(pm.end(), counts.begin(), counts.end());
  // The packed header is filled up to 119 bytes, and the cell data begins right after it.
  pm.resize(119, 0);
  // Row counts come first, then column numbers, then the values: row 1 has 1 cell, in column 4,
  // holding 5.0.
  const std::vector<uint8_t> cells = {1, 0, 4, 0, 0x00, 0x00, 0xA0, 0x40};
  pm.insert(pm.end(), cells.begin(), cells.end());
  EXPECT_EQ(PackedMatrixBytes(packed), pm);

  // And the reader takes them so.
  WriteBytes("g.vam", vam);
  VamFile v;
  ASSERT_EQ(v.open("g", 0), 0);
  std::vector<float> values;
  ASSERT_EQ(v.readSeries("a2", values, 0), 0);
  // Records go year by year: 1, 2 for 2000 and 3, 4 for 2001. The second element is therefore 2
  // and then 4.
  EXPECT_EQ(values, (std::vector<float>{2, 4}));

  layout.packedNames = {"q.pmx"};
  layout.lastYear = 2000;
  layout.entries = {{"q", 1, 2, 0, 'p', 2, "", ""}};
  std::string err;
  ASSERT_TRUE(WriteVamFile("q.vam", layout, {}, &err)) << err;
  WriteBytes("q.pmx", pm);
  VamFile q;
  ASSERT_EQ(q.open("q", 0), 0);
  // Column 2 of the entry is column 4 of the packed file, whose columns start at 3.
  ASSERT_EQ(q.readSeries("q1.2", values, 0), 0);
  EXPECT_EQ(values, (std::vector<float>{5}));
  // This cell was zero and is not stored; the reader has to supply the 0.
  ASSERT_EQ(q.readSeries("q1.1", values, 0), 0);
  EXPECT_EQ(values, (std::vector<float>{0}));
}

TEST_F(VamFileTest, MissingFileFailsToOpen) {
  VamFile vam;
  CaptureStdout();
  EXPECT_EQ(vam.open("absent", 0), -1);
  EXPECT_EQ(GetCapturedStdout(), "\r\nCannot open absent.vam.\r\n");
  // After a failed open the object counts as closed: there is no file to hand out, and writeHeader
  // refuses.
  EXPECT_EQ(vam.kind, 'x');
  EXPECT_EQ(vam.status, -1);
  EXPECT_EQ(vam.openFile(), nullptr);
  EXPECT_EQ(vam.writeHeader(), -1);
}

TEST_F(VamFileTest, YearsAndBaseYear) {
  // A stored year of 95 means 1995, and 95 to 110 is 110 - 95 + 1 = 16 years, the same as 1995 to
  // 2010. A file of one year is the smallest case.
  struct Case {
    float first, last;
    int baseYear, years;
  } cases[] = {{1995, 2010, 1995, 16}, {95, 110, 1995, 16}, {2000, 2000, 2000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    WriteStandardFiles("y.vam", StandardLayout(c.first, c.last));
    VamFile vam;
    ASSERT_EQ(vam.open("y", 0), 0);
    EXPECT_EQ(vam.baseYear, c.baseYear);
    EXPECT_EQ(vam.getBaseYear(), c.baseYear);
    EXPECT_EQ(vam.years, c.years);
    EXPECT_EQ(vam.periods, c.years);
  }
}

TEST_F(VamFileTest, DirectoryPositionsAndCount) {
  WriteStandardFiles("d.vam");
  VamFile vam;
  ASSERT_EQ(vam.open("d", 0), 0);
  EXPECT_EQ(vam.nvecs, 3);
  EXPECT_EQ(vam.entries, 3);
  EXPECT_EQ(vam.sizes, (std::vector<int32_t>{5, 12, 12}));
  // A packed entry takes no room in the yearly record: pm starts at 5 and so does am. The last
  // position, 5 + 12 = 17, is the record length nnpy.
  EXPECT_EQ(vam.positions, (std::vector<int32_t>{0, 5, 5, 17}));
  EXPECT_EQ(vam.nnpy, 17);
  // The five elements of xyz; matrices do not add to the count.
  EXPECT_EQ(vam.count, 5);
  EXPECT_EQ(vam.find("am"), 2);
  EXPECT_EQ(vam.find("AM"), -1);
  EXPECT_EQ(vam.typeOf(1), 'p');
  // Entries are numbered 0 to 2, so 3 is past the end and gives 0, not a type letter.
  EXPECT_EQ(vam.typeOf(3), 0);
  EXPECT_EQ(vam.rowStubs[0], "sectors");
  EXPECT_EQ(vam.colStubs[2], "cols");
  EXPECT_EQ(vam.packedNames, (std::vector<std::string>{"pm.pmx"}));
  // The reader has no use for this header field here but must carry it along, since the header is
  // written back from memory.
  EXPECT_EQ(vam.reserved, 77);
}

TEST_F(VamFileTest, ReadSeriesByElementOrCell) {
  WriteStandardFiles("r.vam");
  VamFile vam;
  ASSERT_EQ(vam.open("r", 0), 0);
  // A vector element is written as name and number, a matrix cell as name, row, dot and column.
  // For a cell k counts row by row: am2.3 is (2 - 1) * 4 + 3 = 7 and am3.4 is 12. A number out of
  // range has its own message, and "not found" is then left out.
  struct Case {
    const char* text;
    int result;
    int entry;  // -1: no values to compare
    int k;      // value of the entry (vector element or (r - 1) * cols + c)
    const char* printed;
  } cases[] = {
      {"xyz3", 0, 0, 3, ""},
      {"xyz5", 0, 0, 5, ""},
      {"am2.3", 0, 2, 7, ""},
      {"am3.4", 0, 2, 12, ""},
      {"am3", -1, -1, 0, " Error in matrix expression: am3.\nam3 not found.\n"},
      {"xyz", -1, -1, 0, "xyz not found.\n"},
      {"nosuch4", -1, -1, 0, "nosuch4 not found.\n"},
      {"xyz6", -1, -1, 0, "Element 6 of xyz is outside its 5 values.\n"},
      {"am4.1", -1, -1, 0, "Cell 4.1 of am is outside its 3 rows and 4 columns.\n"},
      {"am1.5", -1, -1, 0, "Cell 1.5 of am is outside its 3 rows and 4 columns.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<float> values;
    CaptureStdout();
    EXPECT_EQ(vam.readSeries(c.text, values, 3), c.result);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    if (c.entry < 0) continue;
    ASSERT_EQ(values.size(), 16u);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(values[j], FixtureValue(c.entry, j, c.k)) << j;
  }
}

// Overwrites every value of entry am in the file behind the reader's back.
void ScribbleOverAm(const std::string& path) {
  // Builds the same layout filled with -1 and copies am's bytes from it into the file. Header,
  // directory and the other entries stay as they are, so an open reader can go on using its
  // positions.
  VamLayout layout = StandardLayout();
  std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy(), -1.0f);
  std::vector<uint8_t> bytes = VamFileBytes(layout, records);
  std::vector<uint8_t> file = ReadBytes(path);
  size_t dataStart = static_cast<size_t>(layout.startpsn());
  for (int j = 0; j < layout.years(); ++j) {
    for (int k = 1; k <= 12; ++k) {
      // valueIndex counts floats from the start of the records, hence the factor 4 and the added
      // start of the data. Entry 2 is am.
      size_t at = dataStart + 4 * layout.valueIndex(2, j, k);
      for (int b = 0; b < 4; ++b) file[at + b] = bytes[at + b];
    }
  }
  WriteBytes(path, file);
}

TEST_F(VamFileTest, RowCacheServesTheSameRow) {
  WriteStandardFiles("c.vam");
  VamFile vam;
  ASSERT_EQ(vam.open("c", 0), 0);
  // Unbuffered, so that every read the reader makes goes to the file.
  setvbuf(vam.openFile(), nullptr, _IONBF, 0);
  std::vector<float> values;
  ASSERT_EQ(vam.readSeries("am2.3", values, 0), 0);
  // Asking for one cell loads its whole row for the file's years; the entry name, the mode 'r' and
  // the row number say what the cache holds.
  EXPECT_EQ(vam.cacheValid, 'y');
  EXPECT_EQ(vam.cacheNumber, 2);
  EXPECT_EQ(vam.cacheName, "am");
  EXPECT_EQ(vam.cacheMode, 'r');

  ScribbleOverAm("c.vam");
  // Row 2 comes from the cache: the old values.
  ASSERT_EQ(vam.readSeries("am2.1", values, 0), 0);
  // am2.1 is cell (2 - 1) * 4 + 1 = 5, which was not asked for before the file changed.
  EXPECT_EQ(values[4], FixtureValue(2, 4, 5));
  // Row 1 is loaded from the file.
  ASSERT_EQ(vam.readSeries("am1.3", values, 0), 0);
  EXPECT_EQ(vam.cacheNumber, 1);
  // The -1 proves that the overwriting reached the file; without this the check on row 2 would
  // show nothing.
  EXPECT_EQ(values[4], -1.0f);
}

TEST_F(VamFileTest, LoadcmdRefusesRowsOutsideTheEntry) {
  WriteStandardFiles("l.vam");
  VamFile vam;
  ASSERT_EQ(vam.open("l", 0), 0);
  CaptureStdout();
  EXPECT_EQ(vam.loadcmd("am", 'r', 0), -1);
  EXPECT_EQ(vam.loadcmd("am", 'r', 4), -1);
  // An unknown name fails without a message, so just two lines are expected below.
  EXPECT_EQ(vam.loadcmd("none", 'r', 1), -1);
  EXPECT_EQ(GetCapturedStdout(),
            "Row 0 of am is outside its 3 rows.\nRow 4 of am is outside its 3 rows.\n");
  // A refused load must not leave the cache marked as valid, or the next read would take its
  // contents for a row.
  EXPECT_EQ(vam.cacheValid, 'n');
  EXPECT_EQ(vam.loadcmd("am", 'r', 3), 0);
  // cacheAt counts years and columns from 1, FixtureValue counts years from 0: year 16 is index
  // 15, and row 3, column 4 is value 12.
  EXPECT_EQ(vam.cacheAt(16, 4), FixtureValue(2, 15, 12));
}

TEST_F(VamFileTest, PackedMatrixCells) {
  WriteStandardFiles("p.vam");
  VamFile vam;
  ASSERT_EQ(vam.open("p", 0), 0);
  struct Case {
    int r, c;
  } cases[] = {{1, 1}, {2, 3}, {2, 1}, {3, 4}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "." << c.c);
    std::vector<float> values;
    std::string text = "pm" + std::to_string(c.r) + "." + std::to_string(c.c);
    ASSERT_EQ(vam.readSeries(text, values, 0), 0);
    ASSERT_EQ(values.size(), 16u);
    for (int j = 0; j < 16; ++j) EXPECT_EQ(values[j], PackedValue(j, c.r, c.c)) << j;
  }
}

// A packed file storing more cells a year than its row counts use is read
// alike by the run and by kivo-data: each year's block is of all the stored
// cells.
TEST_F(VamFileTest, PackedCellsBeyondTheRowCountsReadAlikeInBothPrograms) {
  WriteStandardFiles("p.vam");
  const std::vector<uint8_t> good = ReadBytes("pm.pmx");
  // Offset 86 holds the number of rows and 98 the number of stored cells, as the golden layout
  // shows.
  const size_t rows = static_cast<size_t>(GetI16(good.data() + 86));
  const size_t cells = static_cast<size_t>(GetI32(good.data() + 98));
  // Two bytes for each row count and two for each column number follow the header; the yearly
  // values start here.
  const size_t columnsEnd = kPackedHeaderSize + 2 * rows + 2 * cells;
  std::vector<uint8_t> slack(good.begin(), good.begin() + static_cast<long>(columnsEnd));
  // The cell count goes up by one while the row counts stay, so the extra cell belongs to no row.
  PutI32(slack.data() + 98, static_cast<int32_t>(cells + 1));
  slack.insert(slack.end(), {1, 0});  // the column of a cell no row uses
  for (int y = 0; y < 16; ++y) {
    // Each year's block grows from cells to cells + 1 values. A reader that stepped by the sum of
    // the row counts would be one value off in the second year, two in the third, and so on.
    const size_t at = columnsEnd + 4 * cells * static_cast<size_t>(y);
    slack.insert(slack.end(), good.begin() + static_cast<long>(at),
                 good.begin() + static_cast<long>(at + 4 * cells));
    slack.insert(slack.end(), {0, 0, 0x80, 0x3f});  // 1.0f, in no row
  }
  WriteBytes("pm.pmx", slack);

  VamFile vam;
  ASSERT_EQ(vam.open("p", 0), 0);
  PackedMatrixSpec spec;
  std::string err;
  ASSERT_TRUE(DecodePackedMatrix(slack, "pm.pmx", &spec, &err)) << err;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) {
      SCOPED_TRACE(testing::Message() << r << "." << c);
      std::vector<float> values;
      ASSERT_EQ(vam.readSeries("pm" + std::to_string(r) + "." + std::to_string(c), values, 0), 0);
      for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(values[static_cast<size_t>(j)], PackedValue(j, r, c)) << j;
        // The decoded matrix is stored row by row from 0, so cell r.c is at (r - 1) * 4 + c - 1.
        EXPECT_EQ(spec.values[static_cast<size_t>(j)][static_cast<size_t>((r - 1) * 4 + c - 1)],
                  PackedValue(j, r, c))
            << j;
      }
    }
  }
}

TEST_F(VamFileTest, PackedMatrixFailures) {
  struct Case {
    const char* name;
    PackedMatrixSpec spec;
    bool write;
    const char* text;
    const char* printed;
  };
  PackedMatrixSpec fewerYears = FixturePacked(2000, 2004);
  PackedMatrixSpec moreYears = FixturePacked(1990, 2010);
  PackedMatrixSpec wider = FixturePacked();
  wider.cols = 5;
  // 3 rows of 5 columns need 15 values a year.
  for (auto& y : wider.values) y.assign(15, 1.0f);
  PackedMatrixSpec shifted = FixturePacked();
  // The rows of this file are numbered 11 to 13. Rows are asked for by the packed file's own
  // numbers, so pm12.1 is valid although the entry has 3 rows.
  shifted.firstRow = 11;
  // Each level adds its line to the message, from the loader up to readSeries. A column past the
  // entry gives a single line, since it is not the loader that refuses it.
  const Case cases[] = {
      {"missing file", FixturePacked(), false, "pm1.1",
       "Error: Can not open file pm.pmx, load command failed.\nPmload failed\n"
       "Unable to do load of pm.\npm1.1 not found.\n"},
      {"row out of range", FixturePacked(), true, "pm4.1",
       "Error: Invalid row number: 4!\nPmload failed\nUnable to do load of pm.\npm4.1 not "
       "found.\n"},
      {"more years than the VAM file", moreYears, true, "pm1.1",
       "Error: pm.pmx holds 21 years, more than the 16 of the VAM file.\nPmload failed\n"
       "Unable to do load of pm.\npm1.1 not found.\n"},
      {"cells wider than the entry", wider, true, "pm1.1",
       "Error: column 5 of pm.pmx is outside the 4 columns of its entry.\nPmload failed\n"
       "Unable to do load of pm.\npm1.1 not found.\n"},
      {"column past the entry", FixturePacked(), true, "pm1.5",
       "Column 5 of pm is outside its 4 columns.\n"},
      {"absolute row numbers", shifted, true, "pm12.1", ""},
      {"fewer years", fewerYears, true, "pm1.1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStandardFiles("f.vam");
    // WriteStandardFiles writes a pm.pmx too; left in place, it would be found in the "missing
    // file" case.
    std::remove("pm.pmx");
    std::string err;
    if (c.write) {
      ASSERT_TRUE(WritePackedMatrix("pm.pmx", c.spec, &err)) << err;
    }
    VamFile vam;
    ASSERT_EQ(vam.open("f", 0), 0);
    std::vector<float> values;
    CaptureStdout();
    int result = vam.readSeries(c.text, values, 0);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    // A case that prints nothing is one that must succeed.
    EXPECT_EQ(result, c.printed[0] ? -1 : 0);
  }

  // Year index 0 of the packed file is the first cache row; later years stay 0.
  std::string err;
  ASSERT_TRUE(WritePackedMatrix("pm.pmx", fewerYears, &err)) << err;
  VamFile vam;
  ASSERT_EQ(vam.open("f", 0), 0);
  std::vector<float> values;
  ASSERT_EQ(vam.readSeries("pm1.1", values, 0), 0);
  // Years are matched by index and not by calendar. The packed file has five, 2000 to 2004, so
  // index 4 is the last one filled.
  EXPECT_EQ(values[4], PackedValue(4, 1, 1));
  EXPECT_EQ(values[5], 0.0f);
}

TEST_F(VamFileTest, GetVecElement) {
  // Two-digit years are completed before the lookup: 5 is 2005, index 10, and 95 is 1995, index 0.
  // In the last case the file stores 95 as its first year, so 1995 lies 1900 years past it and is
  // refused. Element 0 and an unknown name fail without a message.
  struct Case {
    float first, last;
    const char* name;
    int element, year, result, yearIndex;
    const char* printed;
  } cases[] = {
      {1995, 2010, "xyz", 2, 2005, 0, 10, ""},
      {1995, 2010, "xyz", 2, 5, 0, 10, ""},
      {1995, 2010, "xyz", 2, 95, 0, 0, ""},
      {1995, 2010, "xyz", 0, 2000, -1, 0, ""},
      {1995, 2010, "abc", 1, 2000, -1, 0, ""},
      {1995, 2010, "am", 1, 2000, -1, 0, " GetVecElement only works on vectors, sorry!\n"},
      {1995, 2010, "pm", 1, 2000, -1, 0, " GetVecElement only works on vectors, sorry!\n"},
      {1995, 2010, "xyz", 6, 2000, -1, 0, "Element 6 of xyz is outside its 5 values.\n"},
      {1995, 2010, "xyz", 1, 2011, -1, 0, "Year 2011 is not in g.vam.\n"},
      // Offsets count from the year as stored.
      {95, 110, "xyz", 1, 95, -1, 0, "Year 1995 is not in g.vam.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << c.element << " " << c.year);
    WriteStandardFiles("g.vam", StandardLayout(c.first, c.last));
    VamFile vam;
    ASSERT_EQ(vam.open("g", 0), 0);
    // A start value the fixture comparison would expose if success were returned without the value
    // being set.
    float value = -7;
    CaptureStdout();
    EXPECT_EQ(vam.GetVecElement(c.name, static_cast<int16_t>(c.element),
                                static_cast<int16_t>(c.year), &value),
              c.result);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    if (c.result == 0) {
      EXPECT_EQ(value, FixtureValue(0, c.yearIndex, c.element));
    }
    // The whole year's vector: refused alike, except for an element number,
    // which it does not take.
    if (c.element < 1 || c.element > 5) continue;
    std::vector<float> whole;
    CaptureStdout();
    EXPECT_EQ(vam.GetVecYear(c.name, static_cast<int16_t>(c.year), &whole), c.result);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    if (c.result == 0) {
      ASSERT_EQ(whole.size(), 5u);
      for (int k = 1; k <= 5; ++k) EXPECT_EQ(whole[k - 1], FixtureValue(0, c.yearIndex, k)) << k;
    }
  }
}

TEST_F(VamFileTest, HeaderWrittenOnlyWhenOpened) {
  WriteStandardFiles("h.vam");
  std::vector<uint8_t> before = ReadBytes("h.vam");
  // A file that fails to open is never written, also not at destruction.
  std::vector<uint8_t> corrupt = before;
  // Offset 16 holds the number of entries; a negative one makes open fail.
  PutI16(corrupt.data() + 16, -1);
  WriteBytes("bad.vam", corrupt);
  {
    VamFile vam;
    CaptureStdout();
    EXPECT_EQ(vam.open("bad.vam", 0), -1);
    GetCapturedStdout();
    // Changes the title in memory, which gives the destructor something it could wrongly write.
    vam.setTitle("never written");
    EXPECT_EQ(vam.writeHeader(), -1);
  }
  EXPECT_EQ(ReadBytes("bad.vam"), corrupt);

  {
    VamFile vam;
    ASSERT_EQ(vam.open("h", 0), 0);
    EXPECT_STREQ(vam.setName("Renamed in memory"), "Renamed in memory");
    // setName leaves the file alone; the new title is held back until the object goes.
    EXPECT_EQ(ReadBytes("h.vam"), before);
  }
  // Destruction rewrote the header with the new title; nothing else changed.
  std::vector<uint8_t> after = ReadBytes("h.vam");
  ASSERT_EQ(after.size(), before.size());
  ByteReader r(after.data() + 22, 80);
  EXPECT_EQ(r.Text(80), "Renamed in memory");
  for (size_t i = 0; i < after.size(); ++i) {
    // The title field is bytes 22 to 101; outside it the rewritten header must equal the old one.
    if (i < 22 || i >= 102) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }

  VamFile vam;
  ASSERT_EQ(vam.open("h", 0), 0);
  vam.setTitle(std::string(100, 't'));
  // The 80-byte field keeps one byte for the terminating zero, which leaves 79 characters.
  EXPECT_EQ(vam.headerTitle, std::string(79, 't'));
  VamFile again;
  // vam is still open here, so setTitle, unlike setName, must have written the header at once.
  ASSERT_EQ(again.open("h", 0), 0);
  EXPECT_EQ(again.title, std::string(79, 't'));
  EXPECT_EQ(again.reserved, 77);
}

TEST_F(VamFileTest, NeverOpenedWritesNothing) {
  WriteStandardFiles("n.vam");
  std::vector<uint8_t> before = ReadBytes("n.vam");
  {
    VamFile vam;
    // The fields are set by hand without an open, so the destructor has to go by whether a file is
    // open and not by the name.
    vam.fileName = "n.vam";
    vam.headerTitle = "changed";
  }
  EXPECT_EQ(ReadBytes("n.vam"), before);
}

// Every length short of the whole file is refused cleanly.
TEST_F(VamFileTest, TruncatedFileFailsToOpen) {
  WriteStandardFiles("full.vam");
  std::vector<uint8_t> full = ReadBytes("full.vam");
  // The whole length is left out, as that file is valid.
  for (size_t length = 0; length < full.size(); ++length) {
    WriteBytes("cut.vam", std::vector<uint8_t>(full.begin(), full.begin() + length));
    VamFile vam;
    CaptureStdout();
    int result = vam.open("cut.vam", 0);
    std::string printed = GetCapturedStdout();
    ASSERT_EQ(result, -1) << length;
    EXPECT_EQ(vam.kind, 'x');
    // The reason after the colon depends on where the cut falls, so just the start is compared. A
    // missing file gives no colon and no reason.
    ASSERT_EQ(printed.rfind("\r\nCannot open cut.vam: ", 0), 0u) << printed;
  }
}

TEST_F(VamFileTest, CorruptDirectoryFailsToOpen) {
  VamLayout layout = StandardLayout();
  std::vector<uint8_t> good = VamFileBytes(layout, FixtureRecords(layout));
  // The offsets below follow the directory of the three standard entries: 4 name offsets of 2
  // bytes, 3 sizes of 4 bytes, then 2-byte rows, columns and lags. They have to be worked out
  // again if the standard layout gets another entry or packed name.
  const size_t dir = kVamHeaderSize + kVamPackedNameSize;  // name offsets
  const size_t sizesAt = dir + 2 * 4;
  const size_t rowsAt = sizesAt + 4 * 3;
  // For a packed entry the lag field picks the packed file by index. lagsAt + 2 is pm's, and 1 is
  // refused because there is one name, at index 0.
  const size_t lagsAt = rowsAt + 2 * 3 * 2;
  // Each case changes one field of a good file. Some miss by little: a record length of 16 is one
  // short of the 17 values needed, and a data start moved by 4 bytes leaves the last year one
  // float short.
  struct Case {
    const char* reason;
    size_t at;
    int width;  // 2 or 4
    int32_t value;
  } cases[] = {
      {"negative count or position in header", 16, 2, -3},
      {"negative count or position in header", 8, 4, -1},
      {"negative count or position in header", 12, 4, -100},
      {"last year before first year", 4, 4, 0},
      {"name offset beyond the name block", dir + 2, 2, 500},
      {"names block not terminated", dir + 6, 2, 5},
      {"negative size of xyz", sizesAt, 4, -5},
      {"negative size of am", rowsAt + 4, 2, -3},
      {"size of xyz does not match its rows and columns", sizesAt, 4, 6},
      {"packed matrix pm names no packed file", lagsAt + 2, 2, 1},
      {"entries do not fit a year's record", 8, 4, 16},
      {"data area overlaps the directory", 12, 4, 200},
      {"data area shorter than its 16 years", 12, 4, layout.startpsn() + 4},
      {"directory runs past the end of the file", 16, 2, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<uint8_t> bytes = good;
    if (c.width == 2) {
      PutI16(bytes.data() + c.at, static_cast<int16_t>(c.value));
    } else if (c.at == 4) {
      // Offset 4 is the last year, a float. 1990 is before the first year, 1995; the value given
      // in the case is not used.
      PutF32(bytes.data() + c.at, 1990.0f);
    } else {
      PutI32(bytes.data() + c.at, c.value);
    }
    WriteBytes("bad.vam", bytes);
    VamFile vam;
    CaptureStdout();
    EXPECT_EQ(vam.open("bad.vam", 0), -1);
    EXPECT_EQ(GetCapturedStdout(), std::string("\r\nCannot open bad.vam: ") + c.reason + ".\r\n");
    // The data tool refuses the same file for the same reason.
    VamImage image;
    std::string err;
    // The two programs word the start differently but must give the same reason, so a new check in
    // one has to go into the other.
    EXPECT_FALSE(DecodeVamFile(bytes, "bad.vam", &image, &err));
    EXPECT_EQ(err, std::string("bad.vam: not a VAM file: ") + c.reason);
  }
}

// Entries of no rows or no columns and a record longer than the entries are
// valid: the program runs on such a file, and the data tool reads it, shows
// the same values and writes it back unchanged.
TEST_F(VamFileTest, EmptyEntriesAndSlackRecordsReadAlikeInBothPrograms) {
  VamLayout layout;
  layout.firstYear = 2000;
  layout.lastYear = 2002;
  layout.title = "slack";
  layout.entries = {
      {"out", 3, 1, 0, 'v', -1, "sectors", ""},
      {"none", 0, 1, 0, 'v', -1, "", ""},
      {"flat", 2, 0, 0, 'm', -1, "", ""},
      {"inv", 2, 1, 0, 'v', -1, "", ""},
  };
  // The entries take 3 + 0 + 0 + 2 = 5 values, so the record ends in three that belong to no
  // entry.
  layout.recordLength = 5 + 3;  // three values after the entries
  std::vector<float> records(static_cast<size_t>(layout.years() * layout.nnpy()));
  // Each value is its index plus 0.5, so a result shows which place it was read from.
  for (size_t k = 0; k < records.size(); ++k) records[k] = 0.5f + static_cast<float>(k);
  std::string err;
  ASSERT_TRUE(WriteVamFile("s.vam", layout, records, &err)) << err;
  const std::vector<uint8_t> bytes = ReadBytes("s.vam");

  VamFile vam;
  vam.readOnly = true;
  ASSERT_EQ(vam.open("s.vam", 0), 0);
  EXPECT_EQ(vam.nnpy, 8);
  EXPECT_EQ(vam.sizes[1], 0);
  EXPECT_EQ(vam.sizes[2], 0);
  std::vector<float> inv;
  ASSERT_EQ(vam.GetVecYear("inv", 2001, &inv), 0);
  // 2001 is the second record and starts at 8. inv follows the three values of out, the empty
  // entries taking no room, so it reads places 11 and 12.
  EXPECT_EQ(inv, (std::vector<float>{8 + 3 + 0.5f, 8 + 4 + 0.5f}));

  VamImage image;
  ASSERT_TRUE(ReadVamImage("s.vam", &image, &err)) << err;
  EXPECT_EQ(image.layout.nnpy(), 8);
  EXPECT_EQ(std::vector<float>(image.values(3, 2001, 1), image.values(3, 2001, 1) + 2), inv);
  // The values after the entries have to be kept in image.records, or the file could not come back
  // byte for byte.
  EXPECT_EQ(VamFileBytes(image.layout, image.records), bytes);
  // An entry without values still gets its line, with nothing after the year.
  EXPECT_EQ(VamCsv(image, {1, 2, 3}, 2001, 2001),
            "name,year,row,1,2\r\nnone,2001,\r\nflat,2001,\r\ninv,2001,,11.5,12.5\r\n");
}

// A header claiming more cells than 32-bit sizes hold is refused by its size,
// without the size arithmetic overflowing.
TEST_F(VamFileTest, PackedFileClaimingHugeCountsIsRefused) {
  WriteStandardFiles("h.vam");
  std::vector<uint8_t> good = ReadBytes("pm.pmx");
  VamFile vam;
  ASSERT_EQ(vam.open("h", 0), 0);
  // In 32 bits 0x40000001 * 4 wraps round to 4 and 0x7fffffff * 4 to -4. A size check done that
  // way would find the file long enough.
  for (int32_t cells : {0x40000001, 0x7fffffff}) {
    SCOPED_TRACE(cells);
    std::vector<uint8_t> bytes = good;
    PutI32(bytes.data() + 98, cells);
    WriteBytes("pm.pmx", bytes);
    CaptureStdout();
    // loadcmd is called directly, so the two further lines that readSeries adds are not printed.
    EXPECT_EQ(vam.loadcmd("pm", 'r', 3), -1);
    EXPECT_EQ(GetCapturedStdout(),
              "Error: pm.pmx is not a valid packed matrix file: data shorter than its years.\n"
              "Pmload failed\n");
  }
}

// Row counts that do not fit the header are refused, not loaded as zeros or
// from the wrong cells: a row inside the header's first and last row but past
// its row counts, and row counts adding up to one cell more than it stores.
TEST_F(VamFileTest, PackedRowCountsThatDoNotFitAreRefused) {
  WriteStandardFiles("r.vam");
  const std::vector<uint8_t> good = ReadBytes("pm.pmx");
  struct Case {
    const char* what;
    size_t at;
    int bytes;
    int32_t value;
    const char* why;
  };
  // In the first case the header still says the last row is 3 but has counts for 2 rows, so row 3
  // passes the range check and has no count. In the second the counts add up to one cell more than
  // is stored.
  const Case cases[] = {
      {"two row counts, the last row 3", 86, 2, 2, "row outside its row counts"},
      {"one cell fewer than counted", 98, 4, GetI32(good.data() + 98) - 1,
       "row counts exceed the stored cells"},
  };
  VamFile vam;
  ASSERT_EQ(vam.open("r", 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    if (c.bytes == 2) PutI16(bytes.data() + c.at, static_cast<int16_t>(c.value));
    if (c.bytes == 4) PutI32(bytes.data() + c.at, c.value);
    WriteBytes("pm.pmx", bytes);
    CaptureStdout();
    EXPECT_EQ(vam.loadcmd("pm", 'r', 3), -1);
    EXPECT_EQ(GetCapturedStdout(), "Error: pm.pmx is not a valid packed matrix file: " +
                                       std::string(c.why) + ".\nPmload failed\n");
  }
  WriteBytes("pm.pmx", good);
  // The same object loads the good file after the failures: a refused load leaves nothing behind
  // that blocks the next one.
  EXPECT_EQ(vam.loadcmd("pm", 'r', 3), 0);
  // The first year and first column of the cached row 3.
  EXPECT_EQ(vam.cacheAt(1, 1), PackedValue(0, 3, 1));
}

// A packed file cut at any length fails its load without crashing.
TEST_F(VamFileTest, TruncatedPackedFileIsRefused) {
  WriteStandardFiles("t.vam");
  std::vector<uint8_t> full = ReadBytes("pm.pmx");
  VamFile vam;
  ASSERT_EQ(vam.open("t", 0), 0);
  for (size_t length = 0; length < full.size(); ++length) {
    WriteBytes("pm.pmx", std::vector<uint8_t>(full.begin(), full.begin() + length));
    CaptureStdout();
    int result = vam.loadcmd("pm", 'r', 3);
    std::string printed = GetCapturedStdout();
    ASSERT_EQ(result, -1) << length;
    // The first line differs with the place of the cut; this last one is common to the lengths
    // tried.
    EXPECT_NE(printed.find("Pmload failed\n"), std::string::npos) << printed;
  }
}

TEST_F(VamFileTest, SummaryAndListing) {
  WriteStandardFiles("s.vam");
  VamFile vam;
  ASSERT_EQ(vam.open("s", 0), 0);
  {
    ScopedConsole console;
    // The number is shown as a letter counted from a, so 2 is bank c.
    EXPECT_EQ(vam.summary(2), 0);
    EXPECT_EQ(console.console.output,
              "\r\nIndex file read.\r\n\r\nTitle of assigned bank:\r\nTest history"
              "\r\nBase year 1995.\r\nMax observations per series 16.  Contains 5 series.\r\n"
              "\r\nThis bank assigned as bank: c.\r\n");
  }
  {
    ScopedConsole console;
    // The last argument sets the form: 1 puts names side by side in columns of 15 characters, 0
    // puts one on a line.
    EXPECT_EQ(vam.listNames(nullptr, "xyz*", 1), 0);
    EXPECT_EQ(console.console.output,
              "xyz1           xyz2           xyz3           xyz4           xyz5           \n");
  }
  {
    ScopedConsole console;
    // '^' stands for exactly one character and '*' for a run of them, so "^^^2" finds a
    // four-character name ending in 2.
    EXPECT_EQ(vam.listNames(nullptr, "^^^2", 0), 0);
    EXPECT_EQ(console.console.output, "xyz2           \n");
  }
}

// A long listing starts on a clear screen and pauses every 24 lines.
TEST_F(VamFileTest, LongListingPages) {
  VamLayout layout = StandardLayout();
  // One vector of 130 elements makes 130 series, enough for several screens.
  layout.entries[0].rows = 130;
  WriteStandardFiles("big.vam", layout);
  VamFile vam;
  ASSERT_EQ(vam.open("big", 0), 0);
  ASSERT_EQ(vam.count, 130);
  std::string page;
  for (int k = 1; k <= 24; ++k) {
    std::string name = "xyz" + std::to_string(k);
    page += name + std::string(15 - name.size(), ' ') + "\n";
  }
  {
    // The queued Escape key answers the first pause and ends the listing, so the output stops at
    // the prompt after 24 names.
    ScopedConsole console("\x1b");
    EXPECT_EQ(vam.listNames(nullptr, "*", 0), 0);
    EXPECT_EQ(console.console.output, "<cls>" + page + "=== more ====");
  }
  {
    ScopedConsole console(" ");
    // Nine names match, xyz1 to xyz9, which is less than a page, and still the screen is cleared
    // first.
    EXPECT_EQ(vam.listNames(nullptr, "xyz^", 0), 0);
    EXPECT_EQ(console.console.output.substr(0, 5), "<cls>");
  }
  // To a file: every name, no paging.
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(vam.listNames(out, "*", 1), 0);
  // 130 names at five to a line make 26 lines, each of 5 * 15 characters and a newline, 1976 bytes
  // in all.
  EXPECT_EQ(ftell(out), 26 * (5 * 15 + 1));
  fclose(out);
}

// The base summary, as the banks without their own show it.
TEST(DataBank, BaseSummary) {
  // Supplies the two functions a bank has to define, with empty bodies, so that what is tested
  // below is the base class's own behaviour.
  struct Bank : DataBank {
    int readSeries(const std::string&, std::vector<float>&, int16_t) override { return 0; }
    int listNames(FILE*, const std::string&, int) override { return 0; }
  } bank;
  EXPECT_EQ(bank.status, -1);
  EXPECT_EQ(bank.count, 0);
  EXPECT_EQ(bank.messages, nullptr);
  EXPECT_STREQ(bank.setName("Macro fixes"), "Macro fixes");
  bank.baseYear = 1990;
  bank.firstPeriod = 1;
  bank.periods = 40;
  bank.count = 3;
  ScopedConsole console;
  EXPECT_EQ(bank.summary(0), 0);
  // Unlike VamFile's summary, this one names the first period and has no line about the assigned
  // letter.
  EXPECT_EQ(console.console.output,
            "\r\nIndex file read.\r\n\r\nTitle of assigned bank:\r\nMacro fixes"
            "\r\nBase year 1990; first period covered 1"
            "\r\nMax observations per series 40.  Contains 3 series.\r\n");
  EXPECT_EQ(bank.getBaseYear(), 1990);
  EXPECT_EQ(bank.isOpen(), 0);
  EXPECT_EQ(bank.openFile(), nullptr);
}

}  // namespace
