/*
 * Runs a bank of yearly series through its conversions: CSV records into the bank, the bank back
 * to CSV, and the bank to and from its pair of binary files. The tests fill the bank that
 * EmptyBank returns by parsing text with Csv and handing the records to ApplyBankCsv. Import
 * merges into what the bank holds, so a test may apply several tables in turn. The failure tests
 * check that bad CSV leaves the bank's content alone and that a shortened binary file does not
 * decode.
 */
#include "images/bank_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

VeskBankImage EmptyBank() {
  VeskBankImage bank;
  // Base year 2010 with 4 periods gives the range 2010-2013 that the error texts below quote.
  bank.baseYear = 2010;
  bank.periods = 4;
  bank.title = "test bank";
  return bank;
}

std::vector<CsvRecord> Csv(const std::string& text) {
  std::vector<CsvRecord> records;
  std::string err;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_TRUE(ParseCsv(text, "m.csv", &records, &err)) << err;
  return records;
}

TEST(BankImage, ImportAddsSeriesAndKeepsOtherYears) {
  VeskBankImage bank = EmptyBank();
  std::string err;
  ASSERT_TRUE(ApplyBankCsv(Csv("year,gdp,pce\n2010,100.5,60\n2011,,61\n"), "m.csv", &bank, &err))
      << err;
  // The second table matches pce by name, not by column, and appends tax as the third series. It
  // gives only 2013, so pce keeps 60 and 61 from the first import, and 2012, given by neither,
  // stays missing.
  ASSERT_TRUE(ApplyBankCsv(Csv("year,pce,tax\n2013,70,0.2\n"), "n.csv", &bank, &err)) << err;
  ASSERT_EQ(bank.series.size(), 3u);
  EXPECT_EQ(FindSeries(bank, "tax"), 2);
  const std::vector<float>& pce = bank.series[1].values;
  // Vector equality compares with ==, so this works only while kMissingValue equals itself, which
  // a NaN would not.
  EXPECT_EQ(pce, (std::vector<float>{60, 61, kMissingValue, 70}));
  EXPECT_TRUE(IsMissingValue(bank.series[0].values[1]));
  EXPECT_EQ(BankCsv(bank, {}, 2010, 2013),
            "year,gdp,pce,tax\r\n2010,100.5,60,\r\n2011,,61,\r\n2012,,,\r\n2013,,70,0.2\r\n");
}

TEST(BankImage, CsvAndFileRoundTripsKeepEveryBit) {
  VeskBankImage bank = EmptyBank();
  std::string err;
  // The values are hard to carry through text: 0.1 has no exact binary form, 3.4028235e38 is the
  // largest float, 7e-45 is denormal and -0 differs from 0 only in its sign bit.
  ASSERT_TRUE(ApplyBankCsv(Csv("year,a,b\n2010,0.1,1e-30\n2011,-0.000001,3.4028235e38\n"
                               "2012,-1e-6,0.33333334\n2013,-0,7e-45\n"),
                           "m.csv", &bank, &err))
      << err;
  std::string csv = BankCsv(bank, {}, 2010, 2013);
  VeskBankImage again = EmptyBank();
  ASSERT_TRUE(ApplyBankCsv(Csv(csv), "e.csv", &again, &err)) << err;
  ASSERT_EQ(again.series.size(), 2u);
  // Compares 16 bytes, 4 periods of 4-byte floats. A comparison by value would take -0 and 0 as
  // equal.
  for (size_t s = 0; s < 2; ++s)
    EXPECT_EQ(std::memcmp(bank.series[s].values.data(), again.series[s].values.data(), 16), 0);

  VeskBankImage decoded;
  ASSERT_TRUE(DecodeVeskBank(VeskBankBytes(bank), VeskIndexBytes(bank), "x", &decoded, &err))
      << err;
  EXPECT_EQ(decoded.title, "test bank");
  EXPECT_EQ(decoded.baseYear, 2010);
  EXPECT_EQ(BankCsv(decoded, {}, 2010, 2013), csv);
}

TEST(BankImage, MalformedCsvNamesThePlaceAndChangesNothing) {
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"yr,gdp\n", "m.csv:1:1: the header begins year"},
      {"year;gdp\n2010;5\n",
       "m.csv:1:1: the header begins year, its fields separated by commas, not semicolons"},
      {"year,gdp,gdp\n", "m.csv:1:10: the series gdp appears twice"},
      {"year,\"g p\"\n",
       "m.csv:1:6: a series name has 1 to 31 characters without blanks, commas or quotes"},
      {"year,gdp\n2009,1\n", "m.csv:2:1: the year must lie in 2010-2013"},
      {"year,gdp\n2010,1\n2010,2\n", "m.csv:3:1: the year 2010 was given before, on line 2"},
      {"year,gdp\n2010,1,\n",
       "m.csv:2:8: more fields than the header has columns (a comma at the end of the line?)"},
      {"year,gdp\n2010,1,2\n",
       "m.csv:2:8: more fields than the header has columns (numbers take a decimal point, not a "
       "comma)"},
      {"year,gdp,new\n2011,1,abc\n", "m.csv:2:8: expected a number or an empty field"},
      {"year,gdp,new\n2011,1e-50,1\n",
       "m.csv:2:6: the number is outside the range of 32-bit values"},
      {"year,gdp,new\n2011,1\n", "m.csv:2:6: fewer fields than the header has columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VeskBankImage bank = EmptyBank();
    std::string err;
    // The bank starts with gdp 5 in 2010, so a partly applied table would show: the case that
    // gives 2010 twice would leave 1 there, and those with a column new would add a second series.
    ASSERT_TRUE(ApplyBankCsv(Csv("year,gdp\n2010,5\n"), "ok.csv", &bank, &err));
    EXPECT_FALSE(ApplyBankCsv(Csv(c.text), "m.csv", &bank, &err));
    EXPECT_EQ(err, c.err);
    ASSERT_EQ(bank.series.size(), 1u);
    EXPECT_EQ(bank.series[0].values[0], 5.0f);
  }
}

TEST(BankImage, CutFilesAreRefused) {
  VeskBankImage bank = EmptyBank();
  std::string err;
  ASSERT_TRUE(ApplyBankCsv(Csv("year,gdp,pce\n2010,1,2\n"), "m.csv", &bank, &err));
  std::vector<uint8_t> b = VeskBankBytes(bank), x = VeskIndexBytes(bank);
  // Tries each proper prefix, from no bytes to one short of the whole, while the other file stays
  // complete. The second loop swaps the roles.
  for (size_t n = 0; n < b.size(); ++n) {
    VeskBankImage out;
    EXPECT_FALSE(DecodeVeskBank(std::vector<uint8_t>(b.begin(), b.begin() + n), x, "c", &out, &err))
        << n;
  }
  for (size_t n = 0; n < x.size(); ++n) {
    VeskBankImage out;
    EXPECT_FALSE(DecodeVeskBank(b, std::vector<uint8_t>(x.begin(), x.begin() + n), "c", &out, &err))
        << n;
  }
  EXPECT_EQ(BankBaseName("dir/hist.bnk"), "dir/hist");
  EXPECT_EQ(BankBaseName("hist.ind"), "hist");
  EXPECT_EQ(BankBaseName("hist"), "hist");
}

}  // namespace
