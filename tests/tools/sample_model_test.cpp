// The sample model's data (examples/) must satisfy the model's identities in
// its historical years, so that a run reproduces its history and the forecast
// starts from a consistent year.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/layout.h"
#include "images/bank_image.h"
#include "images/vam_image.h"

namespace {

// Vectors are read from element 1 to 8, and AM has as many rows and columns.
constexpr int kSectors = 8;
// The identities are checked up to and including this year; the forecast begins in the year after
// it.
constexpr int kLastData = 2019;

// Builds the VAM image and the bank in memory from the example files, anew for each test, and
// offers short accessors in which the identities can be written almost as formulas. The layout has
// to be read first, since it gives the size of the records and the number of periods in the bank.
class SampleModel : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = std::string(KIVO_SOURCE_DIR) + "/examples/";
    Layout layout;
    std::string err;
    ASSERT_TRUE(ReadLayoutFile(dir + "layout.txt", &layout, &err)) << err;
    vam_.layout.firstYear = layout.firstYear;
    vam_.layout.lastYear = layout.lastYear;
    for (const LayoutEntry& e : layout.entries) {
      VamEntrySpec s;
      s.name = e.name;
      s.rows = e.rows;
      s.cols = e.cols;
      s.type = e.type;
      vam_.layout.entries.push_back(s);
    }
    // A value that neither CSV file gives stays 0 and is not marked as missing.
    vam_.records.assign(static_cast<size_t>(vam_.layout.years() * vam_.layout.nnpy()), 0.0f);
    for (const char* name : {"coefficients.csv", "history.csv"}) {
      std::vector<CsvRecord> records;
      ASSERT_TRUE(ReadCsvFile(dir + name, &records, &err)) << err;
      ASSERT_TRUE(ApplyVamCsv(records, name, &vam_, &err)) << err;
    }
    // S() counts its index from the same year: 2015 is read at index 5. The two must change
    // together.
    bank_.baseYear = 2010;
    bank_.periods = static_cast<int16_t>(vam_.layout.years());
    std::vector<CsvRecord> records;
    ASSERT_TRUE(ReadCsvFile(dir + "macro.csv", &records, &err)) << err;
    ASSERT_TRUE(ApplyBankCsv(records, "macro.csv", &bank_, &err)) << err;
  }

  // Element i (1-based) of a vector, or AM(i, j).
  double V(const char* name, int year, int i, int j = 0) const {
    // Without j the entry is read as a vector: row 1, index i - 1. With j, i is the row and j the
    // column, so V("AM", t, 2, 3) takes row 2 and index 2.
    int e = vam_.layout.find(name);
    EXPECT_GE(e, 0) << name;
    return vam_.values(e, year, j ? i : 1)[j ? j - 1 : i - 1];
  }
  double S(const char* name, int year) const {
    int s = FindSeries(bank_, name);
    EXPECT_GE(s, 0) << name;
    return bank_.series[static_cast<size_t>(s)].values[static_cast<size_t>(year - 2010)];
  }
  // Turns a coefficient per unit of output into a total: 0.3 on an output of 200 adds 60.
  double Sum(const char* coefficient, int year) const {
    double s = 0;
    for (int i = 1; i <= kSectors; ++i) s += V(coefficient, year, i) * V("out", year, i);
    return s;
  }

  VamImage vam_;
  VeskBankImage bank_;
};

// Output is checked along row i of AM, which holds what the sectors buy from i, and the price
// along column i, which holds what i buys from them.
TEST_F(SampleModel, HistoricalOutputsAndPricesSolveTheirSystems) {
  for (int t = vam_.firstYear(); t <= kLastData; ++t) {
    SCOPED_TRACE(t);
    for (int i = 1; i <= kSectors; ++i) {
      // Consumption is stored by sector as an amount; the other demands are a total times the
      // sector's share. Imports are taken off later, in the output equation.
      double fd = V("pce", t, i) + S("govtot", t) * V("govc", t, i) +
                  S("invtot", t) * V("invc", t, i) + S("extot", t) * V("exc", t, i);
      double sales = 0, cost = 0;
      for (int k = 1; k <= kSectors; ++k) {
        sales += V("AM", t, i, k) * V("out", t, k);
        cost += V("AM", t, k, i);
      }
      EXPECT_NEAR(V("out", t, i), sales + fd - V("im", t, i), 0.01) << "sector " << i;
      EXPECT_GT(V("out", t, i), 0);
      // With all prices at 1, a sector's price equation holds when inputs and value added per unit
      // sum to 1, for example 0.55 and 0.45.
      double vac = V("depc", t, i) + V("labc", t, i) + V("capc", t, i) + V("indc", t, i);
      EXPECT_NEAR(cost + vac, 1.0, 1e-5) << "sector " << i;
    }
  }
}

// The checks follow the flow of income from sector sums to personal income, tax and saving, so a
// wrong early series can also fail the lines that build on it.
TEST_F(SampleModel, HistoricalMacroSeriesSatisfyTheAccounts) {
  for (int t = vam_.firstYear(); t <= kLastData; ++t) {
    SCOPED_TRACE(t);
    double pce = 0, im = 0;
    for (int i = 1; i <= kSectors; ++i) {
      pce += V("pce", t, i);
      im += V("im", t, i);
    }
    EXPECT_NEAR(S("pcetot", t), pce, 0.01);
    EXPECT_NEAR(S("imtot", t), im, 0.01);
    EXPECT_NEAR(S("gdp", t), pce + S("govtot", t) + S("invtot", t) + S("extot", t) - im, 0.01);
    EXPECT_NEAR(S("labinc", t), Sum("labc", t), 0.01);
    EXPECT_NEAR(S("capinc", t), Sum("capc", t), 0.01);
    EXPECT_NEAR(S("deprec", t), Sum("depc", t), 0.01);
    EXPECT_NEAR(S("indtax", t), Sum("indc", t), 0.01);
    EXPECT_NEAR(S("pintdiv", t), S("pintdivrat", t) * S("capinc", t), 0.01);
    EXPECT_NEAR(S("pi", t), S("labinc", t) + S("pintdiv", t) + S("pgovtran", t), 0.01);
    EXPECT_NEAR(S("ptax", t), S("ptaxrat", t) * S("pi", t), 0.01);
    EXPECT_NEAR(S("pdisinc", t), S("pi", t) - S("ptax", t), 0.01);
    EXPECT_NEAR(S("psav", t), S("psavrat", t) * S("pdisinc", t), 0.05);
    EXPECT_NEAR(S("pcetot", t), S("pdisinc", t) - S("psav", t), 0.01);
    EXPECT_NEAR(S("ginc", t), S("indtax", t) + S("ptax", t), 0.01);
    EXPECT_NEAR(S("gsav", t), S("ginc", t) - S("govtot", t) - S("pgovtran", t), 0.01);
    // Investment is already taken off here. The balances psav, gsav, bsav and RoWsav therefore add
    // up to total income less gdp, which is 0 when the accounts close.
    EXPECT_NEAR(S("bsav", t), S("capinc", t) + S("deprec", t) - S("pintdiv", t) - S("invtot", t),
                0.01);
    EXPECT_NEAR(S("RoWsav", t), S("imtot", t) - S("extot", t), 0.01);
    // Both parts fade by the factor 0.8 a year, and ub20 corrects for the short history: if invtot
    // had been constant, capstk would equal it.
    EXPECT_NEAR(S("capstk", t), S("invcum", t) / S("ub20", t), 0.01);
    // These identities look one year back, which the first year does not have.
    if (t > vam_.firstYear()) {
      EXPECT_NEAR(S("ub20", t), 0.8 * S("ub20", t - 1) + 1, 1e-4);
      EXPECT_NEAR(S("invcum", t), 0.8 * S("invcum", t - 1) + S("invtot", t - 1), 0.01);
      EXPECT_NEAR(S("delGDP", t), S("gdp", t) - S("gdp", t - 1), 0.01);
      EXPECT_NEAR(S("dpdis", t), S("pdisinc", t) - S("pdisinc", t - 1), 0.01);
    }
  }
}

TEST_F(SampleModel, ForecastYearsGiveTheInputsAndLeaveTheRestMissing) {
  const char* inputs[] = {"pintdivrat", "pgovtran", "ptaxrat", "psavrat", "govtot", "extot"};
  for (int t = kLastData + 1; t <= vam_.lastYear(); ++t) {
    SCOPED_TRACE(t);
    for (const VeskSeriesImage& s : bank_.series) {
      bool input = s.name == "timet";
      for (const char* n : inputs) input = input || s.name == n;
      // Comparing two truth values checks both directions: an input without a value fails, and so
      // does a computed series that already has one.
      EXPECT_EQ(IsMissingValue(s.values[static_cast<size_t>(t - 2010)]), !input) << s.name;
    }
    for (int i = 1; i <= kSectors; ++i) {
      EXPECT_GT(V("labc", t, i), 0);
      EXPECT_FLOAT_EQ(V("prices", t, i), 1.0f);
    }
  }
  // The sample must leave at least ten years to forecast.
  EXPECT_GE(vam_.lastYear(), kLastData + 10);
}

}  // namespace
