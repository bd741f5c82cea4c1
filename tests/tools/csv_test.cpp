/*
 * Checks the CSV layer from text to records and back: ParseCsv on a whole text, CsvFileReader on a
 * file read in pieces, and the helpers that quote fields and convert numbers. ParseCsv serves as
 * the reference for the file reader, which must give the same records, positions and messages.
 * Texts reduces records to plain strings so that they can be compared with literals.
 */
#include "formats/csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Drops the positions and the quoted flag of each field; tests that care about those look at the
// records themselves.
std::vector<std::vector<std::string>> Texts(const std::vector<CsvRecord>& records) {
  std::vector<std::vector<std::string>> out;
  for (const CsvRecord& r : records) {
    out.emplace_back();
    for (const CsvField& f : r.fields) out.back().push_back(f.text);
  }
  return out;
}

// Blank lines give no record, yet a line holding only an empty pair of quotes gives one with a
// single empty field. A comma at the end of a line adds an empty field, a leading UTF-8 byte order
// mark is dropped, and the last line needs no line end.
TEST(Csv, ParsesQuotedFieldsAndLineEnds) {
  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> want;
  } cases[] = {
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"a,,c\n", {{"a", "", "c"}}},
      {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
      {"\"two\nlines\",z\n", {{"two\nlines", "z"}}},
      {"a\n\n\nb\n", {{"a"}, {"b"}}},
      {"\xEF\xBB\xBFname\n", {{"name"}}},
      {"\"\"\n", {{""}}},
      {"a,\n", {{"a", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<CsvRecord> records;
    std::string err;
    ASSERT_TRUE(ParseCsv(c.text, "t.csv", &records, &err)) << err;
    EXPECT_EQ(Texts(records), c.want);
  }
}

TEST(Csv, RecordsLineAndColumnOfFields) {
  std::vector<CsvRecord> records;
  std::string err;
  ASSERT_TRUE(ParseCsv("h1,h2\n\"a\nb\",cc\nx,y\n", "t.csv", &records, &err));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].fields[1].line, 3);
  EXPECT_EQ(records[1].fields[1].column, 4);
  EXPECT_EQ(records[2].line, 4);
  EXPECT_TRUE(records[1].fields[0].quoted);
}

// An unterminated field is reported at its opening quote, since the text ends without a better
// place; the other errors point at the character that does not fit.
TEST(Csv, MalformedTextNamesFileLineAndColumn) {
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"a,b\n1,\"open\n", "t.csv:2:3: unterminated quoted field"},
      {"a,b\n1,x\"y\n", "t.csv:2:4: quote inside an unquoted field"},
      {"a\n\"q\"x,1\n", "t.csv:2:4: expected ',' or the end of the line after a closing quote"},
      {"a\n\"multi\nline\"z\n",
       "t.csv:3:6: expected ',' or the end of the line after a closing quote"},
      {"a\rb\n", "t.csv:1:2: carriage return inside a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<CsvRecord> records;
    std::string err;
    EXPECT_FALSE(ParseCsv(c.text, "t.csv", &records, &err));
    EXPECT_EQ(err, c.err);
  }
}

// The file reader gives the records and errors of ParseCsv, whatever the
// pieces it reads the file in: a record, a quote, a CR LF may be cut anywhere.
TEST(Csv, FileReaderReadsAsTheWholeText) {
  const char* texts[] = {
      "name,year,row,1\r\nout,2001,,1.5\r\n\r\nAM,2001,2,\"a,\"\"b\"\"\r\nc\"\r\n",
      "\xEF\xBB\xBFh\nx,\"\"\ny\n",
      "a,b\nc",
      "a,\"b\"\r",
      "a,\"b\"x\n",
      "a,b\rc\n",
      "a\n\"open",
      "",
      "\n\n\n",
  };
  std::string dir = testing::TempDir();
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::vector<CsvRecord> whole;
    std::string wholeErr;
    // Parsed under the path the file will have, so that the messages of both readers can be
    // compared whole.
    bool ok = ParseCsv(text, dir + "/t.csv", &whole, &wholeErr);
    FILE* f = std::fopen((dir + "/t.csv").c_str(), "wb");
    std::fputs(text, f);
    std::fclose(f);
    // A piece of 1 cuts between all bytes, including inside CR LF and doubled quotes; 64 takes
    // even the longest text, 58 bytes, in one piece.
    for (size_t chunk : {1, 2, 3, 5, 64}) {
      SCOPED_TRACE(chunk);
      CsvFileReader reader(chunk);
      std::string err;
      ASSERT_TRUE(reader.Open(dir + "/t.csv", &err)) << err;
      std::vector<CsvRecord> read;
      CsvRecord r;
      CsvFileReader::Result got;
      while ((got = reader.Next(&r, &err)) == CsvFileReader::kRecord) read.push_back(r);
      EXPECT_EQ(got, ok ? CsvFileReader::kEnd : CsvFileReader::kError);
      // Records ahead of the error may already have been handed out, so for malformed text only
      // the result and the message are compared.
      if (!ok) {
        EXPECT_EQ(err, wholeErr);
        continue;
      }
      EXPECT_EQ(Texts(read), Texts(whole));
      // Stops here on a mismatch, because the loop indexes both lists with the same i.
      ASSERT_EQ(read.size(), whole.size());
      for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].line, whole[i].line);
        for (size_t k = 0; k < read[i].fields.size(); ++k) {
          EXPECT_EQ(read[i].fields[k].line, whole[i].fields[k].line);
          EXPECT_EQ(read[i].fields[k].column, whole[i].fields[k].column);
          EXPECT_EQ(read[i].fields[k].quoted, whole[i].fields[k].quoted);
        }
      }
    }
  }
}

// A comma, a quote or a leading blank calls for quotes, and inner quotes are doubled. CsvLine
// writes an empty field as nothing and ends the line with CR LF.
TEST(Csv, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(CsvQuote("plain"), "plain");
  EXPECT_EQ(CsvQuote("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvQuote("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvQuote(" lead"), "\" lead\"");
  EXPECT_EQ(CsvLine({"x", "1,5", ""}), "x,\"1,5\",\r\n");
}

TEST(Csv, FloatsRoundTripExactly) {
  const float values[] = {
      0.0f,     -0.0f,   0.12f,    1.0f / 3.0f, 123456.789f,
      -1.0e-6f, 1.0e30f, 1.0e-38f, 7.0e-45f,    std::numeric_limits<float>::max()};
  for (float v : values) {
    std::string text = FormatFloat(v);
    SCOPED_TRACE(text);
    // Starts at 1, which is not among the values, so a parse that stored nothing would be noticed.
    float back = 1;
    ASSERT_TRUE(ParseFloat(text, &back));
    // Compares bits, since -0.0f == 0.0f would hide a lost sign.
    EXPECT_EQ(std::memcmp(&v, &back, sizeof v), 0);
  }
  // The text is kept short: 0.12f is not exactly 0.12, but those digits already read back as the
  // same float.
  EXPECT_EQ(FormatFloat(0.12f), "0.12");
  EXPECT_EQ(FormatFloat(2010.0f), "2010");
}

TEST(Csv, NumberFields) {
  float f = 0;
  EXPECT_TRUE(ParseFloat(" +2.5 ", &f));
  EXPECT_EQ(f, 2.5f);
  for (const char* bad : {"", " ", "1.5x", "inf", "nan", "1e99", "--1", "+-1", "0x10", "1,5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseFloat(bad, &f));
    // Of the bad texts only 1e99 is a well-formed number that does not fit; the rest are no
    // numbers at all, and callers can word the two errors differently.
    EXPECT_EQ(IsOutOfFloatRange(bad), std::string_view(bad) == "1e99");
  }
  // A number too small counts as out of range as well: -1e-50 would become zero, while 1e-45 still
  // rounds to the smallest denormal float.
  EXPECT_TRUE(IsOutOfFloatRange(" -1e-50"));
  EXPECT_FALSE(IsOutOfFloatRange("1e-45"));
  long n = 0;
  EXPECT_TRUE(ParseInteger("2010", 1000, 9999, &n));
  EXPECT_EQ(n, 2010);
  EXPECT_FALSE(ParseInteger("999", 1000, 9999, &n));
  EXPECT_FALSE(ParseInteger("20.5", 0, 9999, &n));
}

}  // namespace
