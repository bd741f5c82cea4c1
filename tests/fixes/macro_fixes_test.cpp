#include "fixes/macro_fixes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/run_settings.h"
#include "images/mac_fix_bank_writer.h"
#include "images/vesk_writer.h"
#include "store/declared_vars.h"
#include "store/mac_fix_bank.h"
#include "store/tseries.h"
#include "store/vam_fixture.h"
#include "store/vesk_bank.h"
#include "store/vesk_date.h"

namespace {

constexpr float kMissing = -0.000001f;

// invtot's value in the macro bank in `year`: 100, 101, ... from 2000.
float Bank(int year) {
  return static_cast<float>(100 + (year - 2000));
}

MacroFixImage Fix(char type, int16_t from, std::vector<std::pair<int, float>> values,
                  std::string text = "", std::string series = "invtot") {
  MacroFixImage f;
  f.series = std::move(series);
  f.type = type;
  f.fromYear = from;
  f.values.assign(8, kMissing);
  for (auto [year, v] : values) f.values[static_cast<size_t>(year - 2000)] = v;
  f.text = std::move(text);
  return f;
}

// A macro bank of invtot and gdp over 2000..2007 and a macro fix bank of the
// same years; a run from 2001 with the forecast from 2002.
class MacroFixTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    VeskBankImage bank;
    bank.baseYear = 2000;
    bank.periods = 8;
    for (const char* name : {"invtot", "gdp"}) {
      VeskSeriesImage s{name, 1, {}};
      for (int y = 2000; y <= 2007; ++y) s.values.push_back(name[0] == 'i' ? Bank(y) : 500);
      bank.series.push_back(s);
    }
    std::string err;
    ASSERT_TRUE(WriteVeskBank("macro", bank, &err)) << err;
    ASSERT_EQ(MacroBank.open("macro"), 0);
    SeriesTable.assign(MacroBank.count, nullptr);
    vamLastYear = 2007;
    invtot.load("invtot");
    gdp.load("gdp");
    BankStartDate = VeskDate(2000, 1, 1);
    FirstYear = 2001;
    ForecastYear = 2002;
    FinalPass = 'n';
  }
  void TearDown() override {
    MacroFixesOn = 0;
    MacroFixes = MacroFixHome();
    SeriesTable.clear();
    TempDirTest::TearDown();
  }
  void Load(std::vector<MacroFixImage> fixes) {
    MacroFixBankImage image;
    image.baseYear = 2000;
    image.periods = 8;
    image.fixes = std::move(fixes);
    WriteBytes("mfix.bnk", MacroFixBankBytes(image));
    WriteBytes("mfix.ind", MacroFixIndexBytes(image));
    ASSERT_EQ(MacroFixBank.open("mfix"), 0);
    MacroFixes.load(MacroFixBank, MacroBank);
    MacroFixesOn = 1;
  }
  // setFromEquation(invtot, x) in `year`; returns the output.
  std::string Store(int16_t year, float x, char finalPass = 'n') {
    currentYear = year;
    periodCount = static_cast<int16_t>(year - 2000 + 1);
    FinalPass = finalPass;
    ScopedConsole console;
    testing::internal::CaptureStdout();
    setFromEquation(invtot, x, 1);
    FinalPass = 'n';
    return testing::internal::GetCapturedStdout() + console.console.output;
  }
  Tseries invtot, gdp;
};

TEST_F(MacroFixTest, FixTypes) {
  struct Case {
    const char* what;
    std::vector<MacroFixImage> fixes;
    int16_t year;
    float expected;  // stored for an equation value of 10
  };
  const Case cases[] = {
      {"c then m", {Fix('c', 2003, {{2003, 5}}), Fix('m', 2003, {{2003, 2}})}, 2003, 30},
      {"m with its value missing", {Fix('m', 2003, {{2004, 2}})}, 2003, 10},
      {"a level", {Fix('s', 2003, {{2003, 7}})}, 2003, 7},
      {"keep", {Fix('k', -1, {})}, 2003, Bank(2003)},
      {"growth before its first year", {Fix('t', 2004, {{2004, 3}})}, 2003, 10},
      {"growth in its first year",
       {Fix('t', 2003, {{2003, 3}})},
       2003,
       static_cast<float>(Bank(2002) * std::exp(0.03))},
      {"growth", {Fix('t', 2003, {})}, 2004, static_cast<float>(Bank(2003) * std::exp(0.0 - 1e-8))},
      {"growth 3",
       {Fix('w', 2003, {{2004, 3}})},
       2004,
       static_cast<float>(Bank(2003) * std::exp(0.03))},
      {"an index in its first year", {Fix('n', 2002, {{2002, 50}, {2004, 55}})}, 2002, 10},
      {"an index later", {Fix('n', 2002, {{2002, 50}, {2004, 55}})}, 2004, 1.1f * Bank(2002)},
      {"an expression with fixval", {Fix('e', 2003, {{2003, 4}}, "fixval * 2")}, 2003, 8},
      {"a value times an expression", {Fix('h', 2003, {{2003, 3}}, "gdp")}, 2003, 1500},
      {"a series not in the bank", {Fix('s', 2003, {{2003, 7}}, "", "nosuch")}, 2003, 10},
      {"no fixes: the forecast year is stored", {}, 2002, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.fixes);
    EXPECT_EQ(Store(c.year, 10), "");
    EXPECT_FLOAT_EQ(invtot.at(c.year), c.expected);
    TearDown();
    SetUp();
  }
}

// A fix whose value is missing in the year leaves the equation's value
// exactly: the missing value is a number and must not be added or stored.
TEST_F(MacroFixTest, AValueMissingInTheYearLeavesTheEquationsValue) {
  for (char type : {'c', 'm', 's', 'e', 'h'}) {
    SCOPED_TRACE(type);
    Load({Fix(type, 2003, {{2004, 5}}, "gdp")});
    Store(2003, 10);
    EXPECT_EQ(invtot.at(2003), 10.0f);
    TearDown();
    SetUp();
  }
}

TEST_F(MacroFixTest, FollowFixes) {
  Load({Fix('f', 2003, {{2003, 1}, {2004, 1}}, "gdp")});
  // gdp is 500 in every year: the series follows with 1 per cent more.
  EXPECT_EQ(Store(2004, 10), "");
  EXPECT_FLOAT_EQ(invtot.at(2004), static_cast<float>(Bank(2003) * std::exp(0.01)));
  invtot.at(2002) = 0;
  EXPECT_EQ(Store(2003, 10),
            "Cannot apply follow fix to invtot in 2003.\r\n"
            "  Lagged value of variable is zero or missing.\r\n");
  EXPECT_EQ(invtot.at(2003), 10.0f);
}

TEST_F(MacroFixTest, WithoutMacroFixesOnlyYearsAfterTheForecastAreStored) {
  MacroFixesOn = 0;
  for (int16_t year : {2002, 2003}) {
    Store(year, 10);
    EXPECT_EQ(invtot.at(year), year > 2002 ? 10.0f : Bank(year)) << year;
  }
}

TEST_F(MacroFixTest, RhoFixCarriesTheResidual) {
  MacroFixImage rho = Fix('r', 2003, {});
  rho.values[0] = 0.5f;
  rho.values[1] = 2003;
  Load({rho});
  EXPECT_EQ(Store(2003, 100), "");
  EXPECT_EQ(invtot.at(2003), Bank(2003));  // keeps its data up to rs
  Store(2003, 100, 'y');                   // residual 0.5 * (103 - 100)
  Store(2004, 100);
  EXPECT_FLOAT_EQ(invtot.at(2004), 101.5f);
  Store(2004, 100, 'y');  // carried and halved
  Store(2005, 100);
  EXPECT_FLOAT_EQ(invtot.at(2005), 100.75f);
  MacroFixes.setResidual(0, 5.0e-7f);
  Store(2005, 100, 'y');
  Store(2006, 100);
  EXPECT_FLOAT_EQ(invtot.at(2006), 100.0f);
}

// A carried residual strictly between -1e-6 and 1e-6 is dropped in the final
// pass; from 1e-6 on it is halved and carried. An equation value of 0 shows
// the carried amount whole.
TEST_F(MacroFixTest, RhoFixDropsACarriedResidualBelowOneMillionth) {
  struct Case {
    float carried, stored;
  };
  const Case cases[] = {{5.0e-7f, 0}, {9.9e-7f, 0}, {1.0e-6f, 5.0e-7f}, {4.0e-6f, 2.0e-6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carried);
    MacroFixImage rho = Fix('r', 2003, {});
    rho.values[0] = 0.5f;
    rho.values[1] = 2003;
    Load({rho});
    MacroFixes.setResidual(0, c.carried);
    Store(2005, 0, 'y');
    Store(2006, 0);
    EXPECT_EQ(invtot.at(2006), c.stored);
    TearDown();
    SetUp();
  }
}

}  // namespace
