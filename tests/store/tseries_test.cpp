/*
 * Tests series that are bound by name to the program-wide bank, changed in memory and written
 * back. load finds the name in MacroBank, reads as many values as the run has years and enters the
 * object in SeriesTable under its index; storeAll writes the bound series out. These globals and
 * vamLastYear are shared between tests, so SetUp renews them, and the table can be sized only once
 * the bank is open. Stored reads through a bank object of its own, so it shows what reached the
 * file.
 */
#include "store/tseries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/console.h"
#include "images/vesk_writer.h"
#include "store/declared_vars.h"
#include "store/vesk_bank.h"

namespace {

// Marks a missing observation. It is compared exactly, so it has to be the same float as in the
// store code.
constexpr float kMissing = -0.000001f;

// The program-wide bank opened on a fresh fixture: base year 1990, 12
// observations per series; the run lasts until 2000 (11 years).
class TseriesTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tseries_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    image.baseYear = 90;
    image.periods = 12;
    image.title = "Macro";
    for (const char* name : {"gdp", "capstk", "rate"}) {
      VeskSeriesImage s{name, 1, {}};
      // The first letter sets the level, so values tell the series apart: capstk starts at 99 *
      // 100 = 9900 and gdp at 10300.
      for (int i = 0; i < 12; ++i) s.values.push_back(static_cast<float>(name[0] * 100 + i));
      image.series.push_back(s);
    }
    std::string err;
    ASSERT_TRUE(WriteVeskBank(dir + "/macro", image, &err)) << err;
    ASSERT_EQ(MacroBank.open(dir + "/macro"), 0);
    // One slot for each series of the bank, null while no object is bound to it.
    SeriesTable.assign(MacroBank.count, nullptr);
    vamLastYear = 2000;
  }
  void TearDown() override {
    // The slots are plain pointers to objects local to a test, so they must not outlive it.
    SeriesTable.clear();
    std::filesystem::remove_all(dir);
  }

  std::vector<float> Stored(const char* name) {
    VeskBank check(dir + "/macro");
    std::vector<float> v;
    EXPECT_EQ(check.readSeries(name, v, -1), 0);
    return v;
  }

  std::string dir;
  VeskBankImage image;
  ScopedConsole console;
};

TEST_F(TseriesTest, LoadBindsAndReads) {
  Tseries capstk;
  testing::internal::CaptureStdout();
  capstk.load("capstk");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(capstk.index, 1);
  EXPECT_EQ(capstk.name, "capstk");
  EXPECT_EQ(SeriesTable[1], &capstk);
  ASSERT_EQ(capstk.values.size(), 11u);
  EXPECT_EQ(capstk.values[10], image.series[1].values[10]);

  struct Case {
    int year;
    float value;
  } cases[] = {{1990, 9900}, {2000, 9910}, {1985, 9900}, {1995, 9905}};
  // 1995 is index 5, hence 9905. A year before the base year gets the first value, so 1985 reads
  // like 1990.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(capstk.at(c.year), c.value);
  }
  capstk.at(1993) = 5;
  EXPECT_EQ(capstk.values[3], 5);
  // Past the last value: a spare place, missing, whose writes go nowhere.
  capstk.at(2001) = 77;
  // The bank does hold an observation for 2001, but the run ends in 2000 and the series goes by
  // the run.
  EXPECT_EQ(capstk.at(2001), kMissing);
  EXPECT_EQ(capstk.values.size(), 11u);

  // Bound again to another name, it leaves its old slot.
  capstk.load("rate");
  EXPECT_EQ(SeriesTable[1], nullptr);
  EXPECT_EQ(SeriesTable[2], &capstk);
}

TEST_F(TseriesTest, MissingNameGivesAnUnboundSeries) {
  Tseries gone;
  testing::internal::CaptureStdout();
  gone.load("nothere");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cannot find nothere in the time series bank.\n");
  EXPECT_EQ(gone.index, -1);
  EXPECT_EQ(gone.name, "");
  // An unbound series still has a value for each year of the run, so code that reads it finds
  // missing marks and not an empty vector.
  EXPECT_EQ(gone.values, std::vector<float>(11, kMissing));
  for (Tseries* slot : SeriesTable) EXPECT_EQ(slot, nullptr);

  Tseries gdp;
  testing::internal::CaptureStdout();
  gdp.load("gdp");
  gdp.at(1990) = 1;
  storeAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Opened anew to take the count from the file.
  MacroBank.open(dir + "/macro");
  EXPECT_EQ(MacroBank.count, 3);  // the unbound series was not written
  EXPECT_EQ(Stored("gdp")[0], 1);
}

TEST_F(TseriesTest, AccumulateAndStoreAll) {
  Tseries capstk, rate;
  capstk.load("capstk");
  rate.load("rate");
  currentYear = 1995;
  capstk.at(1994) = 100;
  // Last year's value less the given share, plus the addition: 100 * (1 - 0.1) + 20 = 110. It is
  // also stored under currentYear, 1995.
  EXPECT_FLOAT_EQ(capstk.accumulate(20, 0.1f), 110);
  EXPECT_FLOAT_EQ(capstk.at(1995), 110);
  rate.at(2000) = 0.5f;
  testing::internal::CaptureStdout();
  storeAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::vector<float> stored = Stored("capstk");
  EXPECT_FLOAT_EQ(stored[5], 110);
  EXPECT_EQ(stored[4], 100);
  EXPECT_EQ(stored[11], image.series[1].values[11]);  // past the run: untouched
  EXPECT_EQ(Stored("rate")[10], 0.5f);
  // gdp was not loaded, so storeAll has to leave it as it was.
  EXPECT_EQ(Stored("gdp"), image.series[0].values);
}

TEST_F(TseriesTest, RunPastTheRecordStaysInsideIt) {
  // A run to 2005 needs 16 values; the bank holds 12 per series.
  vamLastYear = 2005;
  Tseries gdp;
  testing::internal::CaptureStdout();
  gdp.load("gdp");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(gdp.values.size(), 16u);
  EXPECT_EQ(gdp.values[11], image.series[0].values[11]);
  EXPECT_EQ(gdp.values[12], kMissing);
  for (float& v : gdp.values) v = 3;
  EXPECT_EQ(gdp.store(MacroBank), 0);
  EXPECT_EQ(Stored("gdp"), std::vector<float>(12, 3));
  // capstk comes after gdp in the bank; the four values past gdp's 12 would show here if they were
  // written.
  EXPECT_EQ(Stored("capstk"), image.series[1].values);
}

TEST_F(TseriesTest, FailedStoreIsReported) {
  Tseries gdp;
  gdp.load("gdp");
  // A bank object made this way refuses writes, which brings about the failure without touching
  // the file.
  VeskBank readOnly(dir + "/macro");
  testing::internal::CaptureStdout();
  EXPECT_EQ(gdp.store(readOnly), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot write to Vesk bank series 0.\n");
  Tseries unbound;
  testing::internal::CaptureStdout();
  EXPECT_EQ(unbound.store(MacroBank), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot write to Vesk bank series -1.\n");
  EXPECT_EQ(MacroBank.count, 3);
}

}  // namespace

namespace {

// With copies kept a load takes what the first load read, until a store
// writes the bank: then the next load reads the bank again.
TEST_F(TseriesTest, KeptCopiesServeLoadsUntilTheBankIsWritten) {
  Tseries gdp;
  KeepSeriesCopies(true);
  gdp.load("gdp");
  const std::vector<float> first = gdp.values;
  gdp.values[2] = 1.5f;
  gdp.load("gdp");
  // The 1.5 went into the object alone; the kept copy is separate from it and gives back the first
  // values.
  EXPECT_EQ(gdp.values, first);

  // The bank's file changes behind the copies only through a store.
  gdp.values[2] = 2.5f;
  ASSERT_EQ(gdp.store(MacroBank), 0);
  // Cleared so that the 2.5 below can come from nowhere but the load.
  gdp.values[2] = 0.0f;
  gdp.load("gdp");
  EXPECT_EQ(gdp.values[2], 2.5f);
  // The setting is program-wide and would carry over into other tests.
  KeepSeriesCopies(false);
}

}  // namespace
