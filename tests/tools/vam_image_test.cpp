/*
 * Checks that the values of a VAM image survive each way in and out: CSV text, the bytes of a file
 * and the file on disk. The tests start from a small image, fill it from CSV and compare records
 * bit by bit or text exactly. Bad CSV must leave the image as it was and name the place of the
 * error, and a file cut short at any length must be refused. Packed matrices, whose values are
 * kept apart from the records, get tests of their own.
 */
#include "images/vam_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// A vector of 3, a row vector of 4 and a 2 x 3 matrix over 2000-2002.
VamImage SmallImage() {
  // One year holds out at offsets 0-2, rowv at 3-6 and AM at 7-12. The indexes and entry numbers
  // in the tests below depend on this order.
  VamImage image;
  image.layout.firstYear = 2000;
  image.layout.lastYear = 2002;
  image.layout.title = "small";
  VamEntrySpec out;
  out.name = "out";
  out.rows = 3;
  out.rowStub = "sectors";
  VamEntrySpec row;
  row.name = "rowv";
  row.cols = 4;
  VamEntrySpec am;
  am.name = "AM";
  am.rows = 2;
  am.cols = 3;
  am.type = 'm';
  image.layout.entries = {out, row, am};
  image.records.assign(static_cast<size_t>(image.layout.years() * image.layout.nnpy()), 0.0f);
  return image;
}

std::vector<CsvRecord> Csv(const std::string& text) {
  std::vector<CsvRecord> records;
  std::string err;
  EXPECT_TRUE(ParseCsv(text, "d.csv", &records, &err)) << err;
  return records;
}

// Compares bytes because == would take -0 for 0 and would find a NaN unequal to itself.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The values are chosen to be hard to keep: a negative zero, the lowest float and one far below
// the normal range. AM gives row 2 before row 1, and its last line has an empty field under the
// unused column 4.
const char* kData =
    "name,year,row,1,2,3,4\n"
    "out,2000,,0.1,0.2,0.3\n"
    "out,2002,,1e-7,-3.4028235e38,123456.79\n"
    "rowv,2001,,1,2,3,4\n"
    "AM,2001,2,0.33333334,-0,7.0e-45\n"
    "AM,2001,1,5,6,7,\n";

TEST(VamImage, CsvValuesLandInTheirPlaces) {
  VamImage image = SmallImage();
  std::string err;
  ASSERT_TRUE(ApplyVamCsv(Csv(kData), "d.csv", &image, &err)) << err;
  // Record of 3 + 4 + 6 = 13 values a year.
  EXPECT_EQ(image.records[0], 0.1f);
  EXPECT_EQ(image.records[2], 0.3f);
  // The index is the year's offset plus the entry's: 2001 is one year of 13 values on, and rowv
  // starts at 3.
  EXPECT_EQ(image.records[13 + 3], 1.0f);
  EXPECT_EQ(image.records[13 + 7], 5.0f);
  // Matrices are stored row by row, so row 2 of AM begins three values after row 1, at 13 + 7 + 3
  // = 23.
  EXPECT_EQ(image.records[13 + 7 + 3], 0.33333334f);
  EXPECT_EQ(image.records[26 + 2], 123456.79f);
}

TEST(VamImage, CsvAndFileRoundTripsKeepEveryBit) {
  VamImage image = SmallImage();
  std::string err;
  ASSERT_TRUE(ApplyVamCsv(Csv(kData), "d.csv", &image, &err)) << err;

  VamImage again = SmallImage();
  // An empty list of entries exports all of them.
  std::string csv = VamCsv(image, {}, 2000, 2002);
  ASSERT_TRUE(ApplyVamCsv(Csv(csv), "e.csv", &again, &err)) << err;
  EXPECT_TRUE(SameBits(image.records, again.records));
  EXPECT_EQ(VamCsv(again, {}, 2000, 2002), csv);

  VamImage decoded;
  std::vector<uint8_t> bytes = VamFileBytes(image.layout, image.records);
  ASSERT_TRUE(DecodeVamFile(bytes, "f.vam", &decoded, &err)) << err;
  EXPECT_TRUE(SameBits(image.records, decoded.records));
  EXPECT_EQ(decoded.layout.title, "small");
  ASSERT_EQ(decoded.layout.entries.size(), 3u);
  EXPECT_EQ(decoded.layout.entries[0].rowStub, "sectors");
  EXPECT_EQ(decoded.layout.entries[2].type, 'm');
  // Encoding the decoded image again shows that nothing of the file was lost, including what is
  // not compared one by one above.
  EXPECT_EQ(VamFileBytes(decoded.layout, decoded.records), bytes);
}

TEST(VamImage, ExportChoosesEntriesAndYears) {
  VamImage image = SmallImage();
  std::string err;
  ASSERT_TRUE(ApplyVamCsv(Csv(kData), "d.csv", &image, &err)) << err;
  // Entry 2 is AM. The header is just as wide as the chosen entry, the rows come in order although
  // row 2 was given first, and 7.0e-45 is written in its shortest form.
  EXPECT_EQ(VamCsv(image, {2}, 2001, 2001),
            "name,year,row,1,2,3\r\nAM,2001,1,5,6,7\r\nAM,2001,2,0.33333334,-0,7e-45\r\n");
}

// The numbers after the file name are the line and the column where the field begins: in
// name,year,row,1,3 the 3 stands at column 17. If values are lacking, the last one given is named;
// if there are too many, the first extra one.
TEST(VamImage, MalformedCsvNamesThePlaceAndChangesNothing) {
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"name,yr,row,1\n", "d.csv:1:6: the header begins name,year,row"},
      {"name;year;row;1\n",
       "d.csv:1:1: the header begins name,year,row, separated by commas, not semicolons"},
      {"name,year,row,1,3\n", "d.csv:1:17: expected the column number 2"},
      {"name,year,row,1,2,3\nout,2000,,1,2,x\n", "d.csv:2:15: expected a number"},
      {"name,year,row,1,2,3\nout,2000,,1,2,-1e39\n",
       "d.csv:2:15: the number is outside the range of 32-bit values"},
      {"name,year,row,1,2,3\nout,2000,,1,2\n", "d.csv:2:13: out takes 3 values on a line, found 2"},
      {"name,year,row,1,2,3,4\nout,2000,,1,2,3,4\n",
       "d.csv:2:17: out takes 3 values on a line, found 4"},
      {"name,year,row,1,2,3\nxx,2000,,1,2,3\n", "d.csv:2:1: no entry named xx"},
      {"name,year,row,1,2,3\nout,1999,,1,2,3\n", "d.csv:2:5: the year must lie in 2000-2002"},
      {"name,year,row,1,2,3\nout,2000,1,1,2,3\n",
       "d.csv:2:10: out is a vector: leave the row empty"},
      {"name,year,row,1,2,3\nAM,2000,3,1,2,3\n",
       "d.csv:2:9: AM is a matrix: the row must be a number from 1 to 2"},
      {"name,year,row,1,2,3\nAM,2000,,1,2,3\n",
       "d.csv:2:9: AM is a matrix: the row must be a number from 1 to 2"},
      {"name,year,row,1,2\nout,2000,,1,2\n",
       "d.csv:2:1: out needs 3 value columns but the header has 2"},
      {"name,year,row,1,2,3\nout,2000,,1,2,3\nout,2000,,4,5,6\n",
       "d.csv:3:1: these values were given before, on line 2"},
      {"name,year,row,1,2,3\nout,2000,,1,2,3,9\n",
       "d.csv:2:17: more fields than the header has columns (numbers take a decimal point, not a "
       "comma)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VamImage image = SmallImage();
    image.records[0] = 42.0f;
    std::vector<float> before = image.records;
    std::string err;
    EXPECT_FALSE(ApplyVamCsv(Csv(c.text), "d.csv", &image, &err));
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(SameBits(image.records, before));
  }
}

TEST(VamImage, CutFilesAreRefused) {
  VamImage image = SmallImage();
  std::vector<uint8_t> bytes = VamFileBytes(image.layout, image.records);
  // Starts with an empty file and stops one byte short of the whole.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    VamImage decoded;
    std::string err;
    EXPECT_FALSE(DecodeVamFile(cut, "f.vam", &decoded, &err)) << n;
    EXPECT_EQ(err.rfind("f.vam: ", 0), 0u) << err;
  }
}

// Reading from the file gives what decoding its bytes gives, in every way of
// reading, and refuses a file cut anywhere with the same message.
TEST(VamImage, ReadingTheFileAsDecodingItsBytes) {
  VamImage image = SmallImage();
  // Each value is different and none is 0, so a value read from the wrong place shows up.
  for (size_t k = 0; k < image.records.size(); ++k) image.records[k] = 0.5f + static_cast<float>(k);
  const std::vector<uint8_t> bytes = VamFileBytes(image.layout, image.records);
  const std::string path = testing::TempDir() + "/read.vam";
  // Replaces the file with the first n bytes of the image.
  auto write = [&](size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, n, f);
    std::fclose(f);
  };
  write(bytes.size());
  std::string err;
  VamImage all, vectors, layout;
  ASSERT_TRUE(ReadVamImage(path, &all, &err, VamRead::kAll)) << err;
  EXPECT_TRUE(SameBits(all.records, image.records));
  ASSERT_TRUE(ReadVamImage(path, &layout, &err, VamRead::kLayout)) << err;
  EXPECT_EQ(layout.layout.entries.size(), 3u);
  EXPECT_TRUE(layout.records.empty());
  ASSERT_TRUE(ReadVamImage(path, &vectors, &err, VamRead::kVectors)) << err;
  // Reading only the vectors drops AM from the layout as well as from the records.
  ASSERT_EQ(vectors.layout.entries.size(), 2u);
  EXPECT_EQ(vectors.layout.find("AM"), -1);
  for (int y = 2000; y <= 2002; ++y) {
    for (const char* name : {"out", "rowv"}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(y));
      // Entry numbers belong to one layout and may differ once entries are dropped, so each image
      // looks up its own.
      int a = all.layout.find(name), v = vectors.layout.find(name);
      int width = all.layout.entries[static_cast<size_t>(a)].values();
      EXPECT_EQ(std::memcmp(all.values(a, y, 1), vectors.values(v, y, 1), 4 * width), 0);
    }
  }
  for (size_t n = 0; n < bytes.size(); ++n) {
    write(n);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    VamImage decoded, read;
    std::string decodeErr, readErr;
    // The decoder is given the path as its name, so that both messages can be the same to the
    // letter.
    EXPECT_FALSE(DecodeVamFile(cut, path, &decoded, &decodeErr));
    EXPECT_FALSE(ReadVamImage(path, &read, &readErr, VamRead::kAll)) << n;
    EXPECT_EQ(readErr, decodeErr) << n;
  }
}

}  // namespace

namespace {

PackedMatrixSpec SmallPacked() {
  PackedMatrixSpec spec;
  spec.title = "pm";
  spec.firstYear = 2000;
  spec.lastYear = 2001;
  spec.rows = 2;
  spec.cols = 3;
  spec.firstRow = 5;
  spec.firstCol = 3;
  // One dense list a year, row by row: in 2000 the 1.5 is row 1, column 2 and the 0.25 is row 2,
  // column 3.
  spec.values = {{0, 1.5f, 0, 0, 0, 0.25f}, {0, 2.5f, 0, 7, 0, 0}};
  return spec;
}

// The packed form must give back the zeros too, and packing the result again must give the same
// bytes.
TEST(PackedMatrix, DecodingGivesTheDenseValuesBack) {
  PackedMatrixSpec spec = SmallPacked();
  std::vector<uint8_t> bytes = PackedMatrixBytes(spec);
  PackedMatrixSpec back;
  std::string err;
  ASSERT_TRUE(DecodePackedMatrix(bytes, "p.pm", &back, &err)) << err;
  EXPECT_EQ(back.title, "pm");
  EXPECT_EQ(back.firstRow, 5);
  EXPECT_EQ(back.firstCol, 3);
  EXPECT_EQ(back.values, spec.values);
  EXPECT_EQ(PackedMatrixBytes(back), bytes);
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(DecodePackedMatrix(cut, "p.pm", &back, &err)) << n;
  }
}

TEST(PackedMatrix, CsvLinesReachThePackedValues) {
  VamImage image = SmallImage();
  VamEntrySpec pm;
  pm.name = "PM";
  pm.rows = 2;
  pm.cols = 3;
  pm.type = 'p';
  // The matrix becomes entry 3, the key under which its values are put into image.packed. The
  // records are not enlarged for it.
  image.layout.entries.push_back(pm);
  image.layout.packedNames = {"pm.pm"};
  std::string err;
  // The layout knows PM, but its values are not there yet, so a line for it must be refused and
  // not silently dropped.
  EXPECT_FALSE(ApplyVamCsv(Csv("name,year,row,1,2,3\nPM,2000,1,1,2,3\n"), "d.csv", &image, &err));
  EXPECT_EQ(err, "d.csv:2:1: the values of the packed matrix PM were not read");
  image.packed[3] = SmallPacked();
  // The matrix has its own years, 2000-2001, and they count here, although the image goes on to
  // 2002.
  EXPECT_FALSE(ApplyVamCsv(Csv("name,year,row,1,2,3\nPM,2002,1,1,2,3\n"), "d.csv", &image, &err));
  EXPECT_EQ(err, "d.csv:2:4: the year must lie in 2000-2001");
  ASSERT_TRUE(ApplyVamCsv(Csv("name,year,row,1,2,3\nPM,2001,2,4,5,6\n"), "d.csv", &image, &err))
      << err;
  // Row 2 in the CSV is the second stored row, although firstRow is 5; row 1 keeps its old values.
  EXPECT_EQ(image.packed[3].values[1], (std::vector<float>{0, 2.5f, 0, 4, 5, 6}));
  // Asked for 2000-2002, the export gives the two years the matrix has.
  EXPECT_EQ(VamCsv(image, {3}, 2000, 2002),
            "name,year,row,1,2,3\r\nPM,2000,1,0,1.5,0\r\nPM,2000,2,0,0,0.25\r\n"
            "PM,2001,1,0,2.5,0\r\nPM,2001,2,4,5,6\r\n");
}

}  // namespace

namespace {

TEST(VamImage, EntriesWhoseSizeIsNotRowsTimesColumnsAreRefused) {
  VamImage image = SmallImage();
  image.layout.entries[2].size = 4;  // AM is 2 x 3
  // A year is 3 + 4 + 4 = 11 values with the stated size, so the amount of data agrees with it and
  // the mismatch with 2 x 3 is what gets the file refused.
  std::vector<uint8_t> bytes = VamFileBytes(image.layout, std::vector<float>(3 * 11, 0.0f));
  VamImage decoded;
  std::string err;
  EXPECT_FALSE(DecodeVamFile(bytes, "f.vam", &decoded, &err));
  EXPECT_EQ(err, "f.vam: not a VAM file: size of AM does not match its rows and columns");
}

}  // namespace
