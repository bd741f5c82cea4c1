#include "csv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

std::vector<std::vector<std::string>> Texts(const std::vector<CsvRecord>& records) {
  std::vector<std::vector<std::string>> out;
  for (const CsvRecord& r : records) {
    out.emplace_back();
    for (const CsvField& f : r.fields) out.back().push_back(f.text);
  }
  return out;
}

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
    float back = 1;
    ASSERT_TRUE(ParseFloat(text, &back));
    EXPECT_EQ(std::memcmp(&v, &back, sizeof v), 0);
  }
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
    EXPECT_EQ(IsOutOfFloatRange(bad), std::string_view(bad) == "1e99");
  }
  EXPECT_TRUE(IsOutOfFloatRange(" -1e-50"));
  EXPECT_FALSE(IsOutOfFloatRange("1e-45"));
  long n = 0;
  EXPECT_TRUE(ParseInteger("2010", 1000, 9999, &n));
  EXPECT_EQ(n, 2010);
  EXPECT_FALSE(ParseInteger("999", 1000, 9999, &n));
  EXPECT_FALSE(ParseInteger("20.5", 0, 9999, &n));
}

}  // namespace
