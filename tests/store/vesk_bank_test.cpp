/*
 * Exercises a bank of named series stored as a pair of files, `.bnk` for the records and `.ind`
 * for the names, by writing images with the writer and reading them back through VeskBank. Most
 * tests follow one path: build an image, write both files to the test's own folder, put a
 * ScopedConsole in place, open the bank, then compare values, counts and the exact console text.
 * Others patch or cut the raw bytes to pin down what open refuses. The closing part checks the
 * fuzz seeds, which pack the same two files into one byte string.
 */
#include "store/vesk_bank.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "images/bank_image.h"
#include "images/vesk_writer.h"
#include "store/bytes.h"
#include "support/seed_corpus.h"

namespace {

// The value stored in slots for which a series gives no observation. It is written and read back
// without arithmetic, so the tests can compare it with plain equality; its bytes on disk are bd 37
// 86 b5.
constexpr float kMissing = -0.000001f;

// A fresh directory per test; banks are written there.
class VeskBankTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vesk_bank_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The path without an extension, as VeskBank::open and the writer take it; tests add ".bnk" or
  // ".ind" when they touch one file directly.
  std::string Base(const char* name = "macro") { return dir + "/" + name; }

  // Series "s0".."s{n-1}", series k holding k * 100 + i.
  static VeskBankImage Image(int n, int16_t periods, int16_t baseYear = 1990) {
    VeskBankImage image;
    image.baseYear = baseYear;
    image.periods = periods;
    image.title = "Macro bank";
    for (int k = 0; k < n; ++k) {
      VeskSeriesImage s;
      s.name = "s" + std::to_string(k);
      // With up to 100 observations no two series share a value, so a read from the wrong record
      // shows up: series 2 runs 200, 201 and so on, series 1 from 100.
      for (int i = 0; i < periods; ++i) s.values.push_back(static_cast<float>(k * 100 + i));
      image.series.push_back(s);
    }
    return image;
  }

  // Creates both files, replacing a bank of the same name. A failed assertion leaves only this
  // helper, so the calling test would still go on.
  void Write(const VeskBankImage& image, const char* name = "macro") {
    std::string err;
    ASSERT_TRUE(WriteVeskBank(Base(name), image, &err)) << err;
  }

  // A file that cannot be opened gives an empty vector, just like an empty file, which is why
  // callers check the size before they index into the result.
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    // An int, so that the byte 0xff stays distinct from EOF.
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
  }

  // Writes only the first n bytes, which lets the truncation test cut a file at any length; n must
  // not exceed bytes.size(). The function returns void because ASSERT_NE needs that.
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, n, f);
    fclose(f);
  }

  std::string dir;
};

// Fixes the format byte by byte, against arrays written out by hand. The writer must produce these
// bytes and the reader must accept them, so an error shared by writer and reader cannot pass
// unnoticed.
TEST_F(VeskBankTest, GoldenLayout) {
  VeskBankImage image;
  image.baseYear = 95;
  image.firstPeriod = 1;
  image.periods = 2;
  image.title = "T";
  image.series = {{"ab", 1, {1.0f, 2.0f}}, {"c", 4, {-1.5f}}};
  // The header takes 86 bytes: three 16-bit numbers in bytes 0 to 5, low byte first, then 80 bytes
  // of title.
  std::vector<uint8_t> bank(86, 0);
  bank[0] = 95;  // base year
  bank[2] = 1;   // first period
  bank[4] = 2;   // observations per series
  bank[6] = 'T';
  const uint8_t records[] = {
      1, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40,  // "ab": 1.0, 2.0
      4, 0x00, 0x00, 0xc0, 0xbf, 0xbd, 0x37, 0x86, 0xb5,  // "c": -1.5, missing
  };
  bank.insert(bank.end(), records, records + sizeof records);
  // The 16-bit count 2, then count + 1 offsets into the name block (0, 3, 5), then the block
  // itself. The last offset marks the end of the names, and one more zero byte follows, so the
  // block has 5 + 1 = 6 bytes.
  const std::vector<uint8_t> index = {2, 0, 0, 0, 3, 0, 5, 0, 'a', 'b', 0, 'c', 0, 0};
  EXPECT_EQ(VeskBankBytes(image), bank);
  EXPECT_EQ(VeskIndexBytes(image), index);

  WriteFile(Base() + ".bnk", bank, bank.size());
  WriteFile(Base() + ".ind", index, index.size());
  ScopedConsole console;
  VeskBank b;
  ASSERT_EQ(b.open(Base()), 0);
  // The file holds 95; open turns the two-digit base year into a full one.
  EXPECT_EQ(b.baseYear, 1995);
  EXPECT_EQ(b.firstPeriod, 1);
  EXPECT_EQ(b.periods, 2);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.title, "T");
  EXPECT_EQ(b.kind, 'w');
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.nameBlockSize, 6);
  EXPECT_EQ(b.bankName, "VeskBank");
  EXPECT_EQ(b.fileName, Base() + ".bnk");
  EXPECT_EQ(b.indexFileName, Base() + ".ind");
  EXPECT_EQ(b.find("c"), 1);
  EXPECT_EQ(b.find("ab"), 0);
  // Names match whole and with case: neither the prefix "a" nor "AB" finds "ab".
  EXPECT_EQ(b.find("a"), -1);
  EXPECT_EQ(b.find("AB"), -1);
  std::vector<float> v;
  ASSERT_EQ(b.readSeries("c", v, -1), 0);
  // Reading a series leaves the frequency byte of its record in the bank object, here the 4 of
  // "c".
  EXPECT_EQ(b.frequency, 4);
  EXPECT_EQ(v, (std::vector<float>{-1.5f, kMissing}));
  EXPECT_EQ(console.console.output, "");

  // setName writes the normalised base year back.
  ASSERT_NE(b.setName(std::string(100, 'x')), nullptr);
  // The title field has 80 bytes and keeps a closing zero, so 100 characters are cut to 79; the
  // zero then sits at byte 6 + 79 = 85, the last of the header.
  EXPECT_EQ(b.title, std::string(79, 'x'));
  std::vector<uint8_t> after = ReadFile(Base() + ".bnk");
  ASSERT_EQ(after.size(), bank.size());
  EXPECT_EQ(GetI16(&after[0]), 1995);
  EXPECT_EQ(after[6 + 78], 'x');
  EXPECT_EQ(after[6 + 79], 0);
  // Renaming must touch the header only; the records from byte 86 on stay as they were.
  EXPECT_TRUE(std::equal(after.begin() + 86, after.end(), bank.begin() + 86));
}

TEST_F(VeskBankTest, SeriesOffsets) {
  struct Case {
    // The offset is 86 + k * (1 + 4 * periods): one frequency byte and four bytes per observation.
    // For k = 5 and one observation that is 86 + 5 * 5 = 111. With no observations a record is
    // still one byte, so k = 3 gives 89.
    long k, periods, offset;
  } cases[] = {{0, 40, 86}, {1, 40, 247}, {2, 40, 408}, {0, 0, 86}, {3, 0, 89}, {5, 1, 111}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " of " + std::to_string(c.periods));
    EXPECT_EQ(VeskRecordOffset(c.k, c.periods), c.offset);
  }
  // The reader finds series 2 of a 40-observation bank at byte 408.
  Write(Image(3, 40));
  std::vector<uint8_t> bytes = ReadFile(Base() + ".bnk");
  ASSERT_EQ(bytes.size(), 86u + 3 * 161);
  // Byte 408 is the frequency byte of series 2, so its first value starts one byte later.
  EXPECT_EQ(GetF32(&bytes[409]), 200.0f);
  ScopedConsole console;
  VeskBank b;
  ASSERT_EQ(b.open(Base()), 0);
  std::vector<float> v;
  ASSERT_EQ(b.readSeries("s2", v, -1), 0);
  ASSERT_EQ(v.size(), 40u);
  EXPECT_EQ(v[0], 200.0f);
  EXPECT_EQ(v[39], 239.0f);
}

TEST_F(VeskBankTest, ReadCounts) {
  Write(Image(2, 40));
  ScopedConsole console;
  VeskBank b;
  ASSERT_EQ(b.open(Base()), 0);
  struct Case {
    int16_t count;
    // A count of -1 asks for the whole series; other negative counts deliver nothing, and counts
    // above the 40 stored observations are cut to 40.
    size_t delivered;
  } cases[] = {{-1, 40}, {10, 10}, {0, 0}, {40, 40}, {41, 40}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Starts longer than any result and filled with 7, so the size check shows that readSeries
    // shrinks the vector and leaves no old values behind.
    std::vector<float> v(100, 7.0f);
    ASSERT_EQ(b.readSeries("s1", v, c.count), 0);
    ASSERT_EQ(v.size(), c.delivered);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], 100.0f + static_cast<float>(i));
  }
  std::vector<float> v;
  EXPECT_EQ(b.readSeries("nope", v, -1), -1);
  ASSERT_EQ(b.readWhole("s0", v), 0);
  EXPECT_EQ(v.size(), 40u);
  EXPECT_EQ(console.console.output, "");
}

TEST_F(VeskBankTest, ReadFailuresAfterOpen) {
  Write(Image(2, 4));
  ScopedConsole console;
  VeskBank b;
  ASSERT_EQ(b.open(Base()), 0);
  // The bank file loses its last two observations while open (the handle
  // is renewed so that no buffered bytes hide the cut).
  std::vector<uint8_t> bytes = ReadFile(Base() + ".bnk");
  // Two series of 4 observations make 86 + 2 * 17 = 120 bytes, cut here to 112. The record of "s1"
  // starts at 103 and its values at 104, so two values remain.
  ASSERT_EQ(truncate((Base() + ".bnk").c_str(), static_cast<off_t>(bytes.size() - 8)), 0);
  b.file.reset(fopen((Base() + ".bnk").c_str(), "rb"));
  std::vector<float> v;
  EXPECT_EQ(b.readSeries("s1", v, -1), -1);
  // The read fails, yet the vector has its full length, with zeros in place of the values that
  // could not be read.
  EXPECT_EQ(v, (std::vector<float>{100, 101, 0, 0}));
  EXPECT_EQ(console.console.output, "\r\n cannot read s1 from 104\n\r");
  // Now the file ends just before the frequency byte of "s1". This earlier failure has its own
  // message, which gives the record's start, 103, instead of 104.
  ASSERT_EQ(truncate((Base() + ".bnk").c_str(), 103), 0);
  b.file.reset(fopen((Base() + ".bnk").c_str(), "rb"));
  console.console.output.clear();
  EXPECT_EQ(b.readSeries("s1", v, 2), -1);
  EXPECT_EQ(v, (std::vector<float>{0, 0}));
  EXPECT_EQ(console.console.output, " \n cannot read s1 from 103\n ");
}

TEST_F(VeskBankTest, WriteExistingAndNewSeries) {
  Write(Image(2, 5));
  ScopedConsole console;
  {
    VeskBank b;
    ASSERT_EQ(b.open(Base()), 0);
    std::vector<char> block = b.nameBlock;
    b.frequency = 1;
    // An existing series: its number, nothing else moves; 3 of 5 written.
    EXPECT_EQ(b.writeSeries("s1", {9, 8, 7, 6, 5, 4}, 'n', 3), 1);
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b.nameBlock, block);
    // A new series is appended, its record filled past the values given.
    EXPECT_EQ(b.writeSeries("growth", {1, 2}, 'y', -1), 2);
    EXPECT_EQ(b.count, 3);
    // Each name takes its length plus a zero byte: 3 for "s0", 3 for "s1" and 7 for "growth". The
    // last offset is the end of the names, and the block is one byte longer.
    EXPECT_EQ(b.nameOffsets, (std::vector<uint16_t>{0, 3, 6, 13}));
    EXPECT_EQ(b.nameBlockSize, 14);
    // More values than a record holds are cut at its observations.
    EXPECT_EQ(b.writeSeries("s0", std::vector<float>(50, 3.0f), 'n', 50), 0);
  }
  EXPECT_EQ(console.console.output, "");
  // The first bank went out of scope above and closed its file, so the size and the second open
  // reflect what reached the disk: three records of 1 + 5 * 4 = 21 bytes.
  EXPECT_EQ(ReadFile(Base() + ".bnk").size(), 86u + 3 * 21);
  VeskBank b;
  ASSERT_EQ(b.open(Base()), 0);
  EXPECT_EQ(b.count, 3);
  std::vector<float> v;
  ASSERT_EQ(b.readSeries("s1", v, -1), 0);
  // Only the three values asked for were replaced; 103 and 104 are left from the original series.
  EXPECT_EQ(v, (std::vector<float>{9, 8, 7, 103, 104}));
  ASSERT_EQ(b.readSeries("growth", v, -1), 0);
  EXPECT_EQ(v, (std::vector<float>{1, 2, kMissing, kMissing, kMissing}));
  ASSERT_EQ(b.readSeries("s0", v, -1), 0);
  EXPECT_EQ(v, (std::vector<float>(5, 3.0f)));
}

TEST_F(VeskBankTest, FailedWritesTakeBackNewNames) {
  Write(Image(2, 5));
  ScopedConsole console;
  VeskBank b(Base());  // read-only: every write fails
  ASSERT_EQ(b.status, 1);
  // Kept to show that a failed append restores the name table exactly, and not just the count.
  std::vector<uint16_t> offsets = b.nameOffsets;
  EXPECT_EQ(b.writeSeries("s0", {1.5f}, 'n', 1), -1);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.writeSeries("fresh", {1.5f}, 'n', 1), -1);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.nameOffsets, offsets);
  EXPECT_EQ(b.find("fresh"), -1);
  EXPECT_EQ(console.console.output,
            "\r\nCannot write s0 on 1.500000\r\nCannot write fresh on 1.500000");
  EXPECT_EQ(b.setName("t"), nullptr);

  // A bank that never opened cannot be written.
  console.console.output.clear();
  VeskBank closed;
  EXPECT_EQ(closed.writeSeries("x", {1}, 'y', 1), -1);
  EXPECT_EQ(closed.writeIndex(), -1);
  EXPECT_EQ(closed.setName("t"), nullptr);
  EXPECT_EQ(console.console.output,
            "\r\nCannot position to write  \r\nCannot fseek.\r\n\r\nCannot fseek.\r\n");
}

TEST_F(VeskBankTest, BankFull) {
  // The limits are on the number of series and on the characters in names, closing zeros included.
  // A write that reaches a limit can return -1 and still store its series, so result and
  // countAfter have to be read together.
  const std::string full = "\r\nNo room for any more variables in data bank\r\n";
  struct Case {
    const char* label;
    int series;
    size_t nameLength;  // of every series name but the first few
    const char* writeName;
    int result;
    std::string message;
    int countAfter;
  } cases[] = {
      {"3000 series, existing", 3000, 0, "s5", -1,
       full + "\r\nSeries = 3000; Characters in names = 16890", 3000},
      {"3000 series, new name refused", 3000, 0, "extra", -1,
       full + "\r\nSeries = 3000; Characters in names = 16890", 3000},
      {"2999 series, the 3000th fills it", 2999, 0, "extra", -1,
       full + "\r\nSeries = 3000; Characters in names = 16890", 3000},
      {"2998 series, room for one", 2998, 0, "extra", 2998, "", 2999},
      {"names full already, new name refused", 1000, 29, "tail", -1,
       full + "\r\nSeries = 1000; Characters in names = 30000", 1000},
      {"names cross 29981", 999, 29, "crossing_name", -1,
       full + "\r\nSeries = 1000; Characters in names = 29984", 1000},
      {"names just below", 999, 29, "t", 999, "", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VeskBankImage image = Image(c.series, 1);
    for (auto& s : image.series) {
      // Pads each name to 29 characters, 30 with its zero. 999 such names take 29970;
      // "crossing_name" adds 14 and gives 29984, while "t" adds 2 and stays below the limit at
      // 29972.
      if (c.nameLength > 0) s.name += std::string(c.nameLength - s.name.size(), 'n');
    }
    Write(image);
    ScopedConsole console;
    VeskBank b;
    ASSERT_EQ(b.open(Base()), 0);
    b.frequency = 1;
    EXPECT_EQ(b.writeSeries(c.writeName, {42.0f}, 'y', -1), c.result);
    EXPECT_EQ(console.console.output, c.message);
    EXPECT_EQ(b.count, c.countAfter);
    // Whatever the report, a series that got a record holds the value.
    int k = b.find(c.writeName);
    // Refused new names are not found and are skipped. "s5" in the full bank is found: its write
    // reports -1, but the record must hold 42 and no longer 500.
    if (k >= 0) {
      std::vector<float> v;
      ASSERT_EQ(b.readSeries(c.writeName, v, -1), 0);
      EXPECT_EQ(v[0], 42.0f);
    }
  }
}

TEST_F(VeskBankTest, OpenFailures) {
  ScopedConsole console;
  VeskBank b;
  EXPECT_EQ(b.open(Base("absent")), -1);
  EXPECT_EQ(console.console.output,
            "\r\nCannot open " + Base("absent") + ".bnk\r\nNo bank now assigned\r\n");
  EXPECT_EQ(b.kind, 'x');
  EXPECT_EQ(b.status, -1);
  EXPECT_EQ(b.isOpen(), 0);
  // Open fails with messages unset; the successful reopening below shows that it is set only once
  // a bank is there.
  EXPECT_EQ(b.messages, nullptr);
  EXPECT_EQ(b.fileName, "");

  Write(Image(1, 3));
  std::filesystem::remove(Base() + ".ind");
  console.console.output.clear();
  VeskBank noIndex;
  EXPECT_EQ(noIndex.open(Base()), -1);
  EXPECT_EQ(console.console.output,
            "\r\n Cannot open index file " + Base() + ".ind\r\nNo bank now assigned\r\n");
  // The bank file was present here, so this shows that a failure at the second file leaves no
  // series behind.
  EXPECT_EQ(noIndex.count, 0);
  EXPECT_EQ(noIndex.find("s0"), -1);

  // A failed bank opens again once its files are there.
  Write(Image(1, 3));
  EXPECT_EQ(noIndex.open(Base()), 0);
  EXPECT_NE(noIndex.messages, nullptr);
  EXPECT_EQ(noIndex.count, 1);
}

TEST_F(VeskBankTest, CorruptFilesAreRefused) {
  std::vector<uint8_t> bank = VeskBankBytes(Image(2, 3));
  // The index has 15 bytes: the count at 0, offsets at 2, 4 and 6, and the 7-byte name block from
  // 8. The bank has 86 + 2 * 13 = 112 bytes.
  std::vector<uint8_t> index = VeskIndexBytes(Image(2, 3));  // 2 | 0 3 6 | s0 s1 .
  struct Case {
    const char* label;
    // Pairs of byte position and new value. Numbers are stored low byte first, so 0x80 at bank
    // byte 5 makes the observation count negative, and 13 in the index is the zero that closes
    // "s1".
    std::vector<std::pair<size_t, uint8_t>> bankPatch, indexPatch;
    std::string message;
  } cases[] = {
      {"negative observations",
       {{5, 0x80}},
       {},
       "bnk is damaged: negative observations per series"},
      {"negative base year", {{0, 0x00}, {1, 0xf0}}, {}, "bnk is damaged: negative base year"},
      {"observations past the file", {{4, 4}}, {}, "bnk is damaged: 2 series of 4"},
      {"negative series count", {}, {{1, 0x80}}, "ind is damaged: negative number of series"},
      {"name offset past the block", {}, {{4, 9}}, "ind is damaged: name 1 lies outside"},
      {"name offset at the block end", {}, {{4, 6}}, "ind is damaged: name 1 lies outside"},
      {"unterminated name", {}, {{13, 'x'}}, "ind is damaged: name 1 lies outside"},
      {"block length 65535",
       {},
       {{6, 0xff}, {7, 0xff}},
       "ind is damaged: the name block is too long"},
      {"block longer than the file",
       {},
       {{6, 40}},
       "ind is damaged: it ends inside the name block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> b = bank, x = index;
    for (auto [at, v] : c.bankPatch) b[at] = v;
    for (auto [at, v] : c.indexPatch) x[at] = v;
    WriteFile(Base() + ".bnk", b, b.size());
    WriteFile(Base() + ".ind", x, x.size());
    ScopedConsole console;
    VeskBank v;
    EXPECT_EQ(v.open(Base()), -1);
    EXPECT_NE(console.console.output.find(c.message), std::string::npos) << console.console.output;
    EXPECT_EQ(v.status, -1);
    EXPECT_EQ(v.count, 0);
    // kivo-data refuses the same files.
    VeskBankImage image;
    std::string err;
    EXPECT_FALSE(DecodeVeskBank(b, x, Base(), &image, &err));
    // The part after the colon is the reason alone. The decoder must give the same reason, but its
    // text around it may differ from the console message.
    const std::string reason = c.message.substr(c.message.find(": ") + 2);
    EXPECT_NE(err.find(reason), std::string::npos) << err;
  }
  // An index of more series than the bank file has records.
  std::vector<uint8_t> longer = VeskIndexBytes(Image(3, 3));
  WriteFile(Base() + ".bnk", bank, bank.size());
  WriteFile(Base() + ".ind", longer, longer.size());
  ScopedConsole console;
  VeskBank v;
  EXPECT_EQ(v.open(Base()), -1);
  EXPECT_EQ(console.console.output,
            "\r\n" + Base() +
                ".bnk is damaged: 3 series of 3 observations need 125 bytes, "
                "the file has 112.\r\n");
}

TEST_F(VeskBankTest, TruncationSweep) {
  std::vector<uint8_t> bank = VeskBankBytes(Image(3, 4));
  std::vector<uint8_t> index = VeskIndexBytes(Image(3, 4));
  WriteFile(Base() + ".ind", index, index.size());
  // Every proper prefix must be refused, from the empty file to one byte short, and the message
  // must name the file that was cut. The index stays whole here; the second loop swaps the roles.
  for (size_t n = 0; n < bank.size(); ++n) {
    SCOPED_TRACE("bank cut at " + std::to_string(n));
    WriteFile(Base() + ".bnk", bank, n);
    ScopedConsole console;
    VeskBank v;
    EXPECT_EQ(v.open(Base()), -1);
    EXPECT_NE(console.console.output.find(Base() + ".bnk"), std::string::npos);
  }
  WriteFile(Base() + ".bnk", bank, bank.size());
  for (size_t n = 0; n < index.size(); ++n) {
    SCOPED_TRACE("index cut at " + std::to_string(n));
    WriteFile(Base() + ".ind", index, n);
    ScopedConsole console;
    VeskBank v;
    EXPECT_EQ(v.open(Base()), -1);
    EXPECT_NE(console.console.output.find(Base() + ".ind"), std::string::npos);
  }
  WriteFile(Base() + ".ind", index, index.size());
  ScopedConsole console;
  VeskBank v;
  // With both files whole again the open succeeds, so the refusals above came from the cuts alone.
  EXPECT_EQ(v.open(Base()), 0);
}

TEST_F(VeskBankTest, ListNames) {
  VeskBankImage image = Image(7, 1);
  image.series[3].name = "gdp";
  Write(image);
  ScopedConsole console;
  VeskBank b;
  ASSERT_EQ(b.open(Base()), 0);
  // `*` matches a run of characters and `^` exactly one, so "^^" below lists the two-character
  // names and leaves out "gdp". Names are padded to 15 columns, five to a line.
  b.listNames(nullptr, "s*", 1);
  EXPECT_EQ(console.console.output,
            "s0             s1             s2             s4             s5             \r\n"
            "s6             \r\n");
  console.console.output.clear();
  b.listNames(nullptr, "g^p", 0);
  EXPECT_EQ(console.console.output, "gdp            \r\n");

  // Into a file: plain line ends, no paging.
  std::string path = dir + "/names.txt";
  FILE* out = fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  b.listNames(out, "^^", 0);
  fclose(out);
  std::vector<uint8_t> text = ReadFile(path);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "s0             \ns1             \ns2             \ns4             \n"
            "s5             \ns6             \n");
}

TEST_F(VeskBankTest, ListNamesPagesLongListings) {
  Write(Image(150, 1));
  // The keys that answer the pauses: "x" goes on to the next screen, ESC ends the listing with 102
  // of the 150 names unlisted.
  ScopedConsole console("x\x1b");
  VeskBank b;
  ASSERT_EQ(b.open(Base()), 0);
  b.listNames(nullptr, "", 0);
  const std::string& out = console.console.output;
  // Cleared first, a pause after 24 names, cleared again, ESC after 48.
  EXPECT_EQ(out.rfind("<cls>s0 ", 0), 0u);
  EXPECT_NE(out.find("s23            \r\n=== more ====<cls>s24 "), std::string::npos);
  // The tail is 30 characters: 15 for the padded name, 2 for the line end and 13 for the prompt.
  // Nothing may follow the prompt once ESC is read.
  EXPECT_EQ(out.substr(out.size() - 30), "s47            \r\n=== more ====");
}

}  // namespace

namespace {

// The fuzz target's seeds: index length (2 bytes), index file, bank file.
std::vector<uint8_t> FuzzSeed(const VeskBankImage& image) {
  std::vector<uint8_t> index = VeskIndexBytes(image), bank = VeskBankBytes(image);
  // The length goes in low byte first and tells where the index ends and the bank begins, so an
  // index of more than 65535 bytes would not fit this form.
  std::vector<uint8_t> seed = {static_cast<uint8_t>(index.size()),
                               static_cast<uint8_t>(index.size() >> 8)};
  seed.insert(seed.end(), index.begin(), index.end());
  seed.insert(seed.end(), bank.begin(), bank.end());
  return seed;
}

// The committed seed corpus is the writer's output (see support/seed_corpus.h).
TEST(VeskBankSeeds, CorpusIsTheWritersOutput) {
  VeskBankImage empty;
  empty.baseYear = 1990;
  empty.periods = 3;
  empty.title = "empty";
  VeskBankImage small = empty;
  small.title = "small";
  // Series of unequal length in a bank of three observations: one full, one short and one with no
  // values at all.
  small.series = {{"gdp", 1, {1, 2, 3}}, {"capstk", 1, {4, 5}}, {"a", 4, {}}};
  VeskBankImage none = small;
  none.baseYear = 95;
  none.periods = 0;
  none.title = "two-digit base, no observations";
  VeskBankImage macro;
  macro.baseYear = 2010;
  macro.periods = 26;
  macro.title = "macro";
  for (const char* n :
       {"pdisinc", "dpdis", "ub20", "invtot", "invcum", "capstk", "gdp", "delGDP"}) {
    VeskSeriesImage s{n, 1, {}};
    // Ten values for 26 observations, so most of each record is filler.
    for (int i = 0; i < 10; ++i) s.values.push_back(100.0f + static_cast<float>(i));
    macro.series.push_back(s);
  }
  const std::pair<const char*, VeskBankImage*> seeds[] = {
      {"empty", &empty}, {"small", &small}, {"no_observations", &none}, {"macro", &macro}};
  // The pairs hold pointers, so copying a pair in the loop does not copy a bank.
  for (auto [name, image] : seeds) ExpectSeed("vesk_bank", name, FuzzSeed(*image));
}

}  // namespace
