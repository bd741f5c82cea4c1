/*
 * Applies vector fixes to a small vector in a real VAM file and checks the values and messages
 * that result. A test describes its fixes with SectorFix and GroupFix; Open writes them and their
 * yearly values to files and loads these, and Apply reads one year, sets the vector and calls
 * applyFixes. The fixes, the VAM file and the group definitions are global, so TearDown must reset
 * them, and tests with several cases rebuild the fixture for each. The Rdscale tests need no files
 * and call the scaling routine directly.
 */
#include "fixes/vector_fixes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "arrays/vector.h"
#include "base/console.h"
#include "base/run_settings.h"
#include "store/declared_vars.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "store/vam_file.h"
#include "store/vam_fixture.h"
#include "store/vesk_date.h"
#include "store/year_transfer.h"

namespace {

// pce's value of sector k in `year` in the VAM file.
float Stored(int k, int year) {
  // Sector 3 in 2001 is 31, for example; growth, index and follow fixes start from such values.
  return static_cast<float>(10 * k + (year - 2000));
}

Fix SectorFix(int16_t s, char type, int16_t from = 2001, int16_t to = 2004) {
  Fix f;
  f.sector = s;
  f.group = -1;
  f.type = type;
  f.fromYear = from;
  f.toYear = to;
  return f;
}

// A group fix names its group by text and leaves the group number at -1; Open calls resolveGroups
// once the definitions are loaded.
Fix GroupFix(std::string group, char type, std::string options = "") {
  Fix f = SectorFix(0, type);
  f.isGroup = 1;
  f.groupName = std::move(group);
  f.options = std::move(options);
  return f;
}

// A run on "hist.vam" (pce of 4 sectors and fix of 6, 2000..2005) with the
// vector fixes of each test on pce, in chain order, and "groups.bin".
class VectorFixTest : public OpenVamTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    layout_.firstYear = 2000;
    layout_.lastYear = 2005;
    layout_.entries = {{"pce", 4, 1, 0, 'v', -1, "", ""}, {"fix", 6, 1, 0, 'v', -1, "", ""}};
    // The group "wide" holds sector 9, which the 4 sectors of pce do not have, for the test of
    // skipped fixes.
    WriteBytes("groups.bin", EncodeGroups({{"pair", {1, 2}}, {"wide", {1, 9}}}));
  }
  void TearDown() override {
    VectorFixBank.status = -1;
    VectorFixBank.count = 0;
    fixVectorNumber = -1;
    UseData = 'y';
    OpenVamTest::TearDown();
  }
  // Writes the files with the fixes and their values (fix i: year -> value)
  // and opens them as start-up does.
  void Open(std::vector<Fix> fixes, std::vector<std::map<int, float>> values) {
    // Links the fixes in the order given. Writing the bound as i + 1 < size keeps an empty list
    // from wrapping around below zero.
    for (size_t i = 0; i + 1 < fixes.size(); ++i) fixes[i].next = static_cast<int16_t>(i + 1);
    // One chain head for each vector of the layout: pce starts at fix 0, or at -1 without fixes,
    // and the vector fix has no chain of its own.
    WriteBytes("fixes.fin", EncodeFixBank({fixes.empty() ? int16_t(-1) : int16_t(0), -1}, fixes));
    std::vector<float> records(static_cast<size_t>(layout_.years()) * layout_.nnpy(), 0.0f);
    for (int y = 2000; y <= 2005; ++y) {
      for (int k = 1; k <= 4; ++k) records[layout_.valueIndex(0, y - 2000, k)] = Stored(k, y);
      // The values of fix i are stored in element i + 1 of the vector fix, as elements count from
      // 1. Years without a value stay 0, which is a number and not the missing value.
      for (size_t i = 0; i < values.size(); ++i)
        for (auto [year, v] : values[i])
          if (year == y) records[layout_.valueIndex(1, y - 2000, static_cast<int>(i) + 1)] = v;
    }
    std::string err;
    ASSERT_TRUE(WriteVamFile("hist.vam", layout_, records, &err)) << err;
    ASSERT_EQ(vamFiles[0].open("hist", 0), 0);
    ASSERT_EQ(InitMat(vamFiles[0]), 0);
    BankStartDate = VeskDate(2000, 1, 1);
    UseData = 'n';
    FinalPass = 'n';
    ASSERT_EQ(declareVector(pce, "pce", 'y', 'y'), 0);
    ASSERT_EQ(declareVector(fix, "fix", 'y', 'y'), 0);
    testing::internal::CaptureStdout();
    // The order matters: the fix bank is opened against the VAM file already open, and the groups
    // can be resolved only when both the fixes and the definitions are loaded.
    VectorFixBank.open("fixes", vamFiles[0]);
    GroupDefinitions.load();
    VectorFixBank.resolveGroups(GroupDefinitions);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(VectorFixBank.status, 1);
  }
  // Reads year t, sets pce to `values` and applies the fixes; returns the
  // output, pauses included.
  std::string Apply(int16_t t, std::vector<float> values, int16_t selector = 0) {
    currentYear = t;
    EXPECT_EQ(readYear(t), 0);
    // Set after readYear, which would overwrite them with the file's values. The captures start
    // later still, so the returned text holds only what applyFixes prints.
    for (int k = 1; k <= 4; ++k) pce[k] = values[static_cast<size_t>(k - 1)];
    ScopedConsole console;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    status = applyFixes(pce, t, selector);
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr() + console.console.output;
  }
  std::vector<float> Values() const { return {pce[1], pce[2], pce[3], pce[4]}; }
  VamLayout layout_;
  Vector pce, fix;
  int status = 0;
};

TEST_F(VectorFixTest, SectorFixTypes) {
  struct Case {
    const char* what;
    Fix fix;
    std::map<int, float> values;
    int16_t year;
    float expected;  // sector 3 afterwards, from 10
  };
  // Sector 3 was 31 in 2001. Growth of 5 gives 31 * exp(0.05), whatever the equation's 10; the
  // index gives 31 * 110 / 100 = 34.1 in 2003 and changes nothing in its base year 2001.
  const Case cases[] = {
      {"a level in its years", SectorFix(3, 'x'), {{2002, 5}}, 2002, 5},
      {"a level after its years", SectorFix(3, 'x', 2001, 2003), {{2004, 5}}, 2004, 10},
      {"a level before its years", SectorFix(3, 'x', 2003, 2004), {{2002, 5}}, 2002, 10},
      {"multiply", SectorFix(3, 'm'), {{2002, 1.5f}}, 2002, 15},
      {"add", SectorFix(3, 'c'), {{2002, 4}}, 2002, 14},
      {"growth from last year's value",
       SectorFix(3, 'w'),
       {{2002, 5}},
       2002,
       static_cast<float>(Stored(3, 2001) * std::exp(0.05))},
      {"growth t",
       SectorFix(3, 't'),
       {{2002, -2}},
       2002,
       static_cast<float>(Stored(3, 2001) * std::exp(-0.02))},
      {"an index in its first year", SectorFix(3, 'n'), {{2001, 100}}, 2001, 10},
      {"an index later",
       SectorFix(3, 'n'),
       {{2001, 100}, {2003, 110}},
       2003,
       1.1f * Stored(3, 2001)},
      {"an index with its value missing",
       SectorFix(3, 'n'),
       {{2001, 100}, {2003, -0.000001f}},
       2003,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open({c.fix}, {c.values});
    EXPECT_EQ(Apply(c.year, {1, 2, 10, 4}), "");
    EXPECT_FLOAT_EQ(pce[3], c.expected);
    EXPECT_EQ(pce[2], 2.0f);
    // Each case needs new files and newly opened banks. SetUp comes last so that the TearDown run
    // by the framework finds a fixture to take down.
    TearDown();
    SetUp();
  }
}

TEST_F(VectorFixTest, ChainOrderAndSelector) {
  // The chain order shows in sector 3: adding first gives (10 + 1) * 2 = 22, while multiplying
  // first would give 21.
  Open({SectorFix(3, 'c'), SectorFix(3, 'm'), GroupFix("pair", 'm')},
       {{{2002, 1}}, {{2002, 2}}, {{2002, 3}}});
  EXPECT_EQ(Apply(2002, {1, 2, 10, 4}), "");
  EXPECT_EQ(Values(), (std::vector<float>{3, 6, 22, 4}));
  Apply(2002, {1, 2, 10, 4}, 3);  // the sector fixes on sector 3 only
  EXPECT_EQ(Values(), (std::vector<float>{1, 2, 22, 4}));
  Apply(2002, {1, 2, 10, 4}, 2);
  EXPECT_EQ(Values(), (std::vector<float>{1, 2, 10, 4}));
  Apply(2002, {1, 2, 10, 4}, -1);  // the group fixes only
  EXPECT_EQ(Values(), (std::vector<float>{3, 6, 10, 4}));
}

TEST_F(VectorFixTest, AZeroIndexBaseEndsTheCall) {
  // The index in 2003 would divide by its value of 2001, which is 0. The level fix on sector 4
  // stands later in the chain, and sector 4 keeping its 4 shows that the call ended before it.
  Open({SectorFix(3, 'n'), SectorFix(4, 'x')}, {{{2001, 0}, {2003, 5}}, {{2003, 7}}});
  EXPECT_EQ(Apply(2003, {1, 2, 10, 4}),
            "Error applying dynamic index fix on pce3 in 2003: Base value of fix is zero!\r\n");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(Values(), (std::vector<float>{1, 2, 10, 4}));
}

TEST_F(VectorFixTest, GroupFixes) {
  struct Case {
    const char* what;
    Fix fix;
    float v;
    std::vector<float> before, after;
  };
  const float g = static_cast<float>(std::exp(0.02));
  // The group "pair" is sectors 1 and 2. Adding 10 to their total of 50 scales both by 60 / 50 =
  // 1.2. With option s each member grows from its own value of last year, so the zeros before do
  // not matter; without it last year's total, 11 + 21 = 32, grows and is shared 10 to 30 as the
  // members stand now.
  const Case cases[] = {
      {"add to the total", GroupFix("pair", 'c'), 10, {20, 30, 5, 6}, {24, 36, 5, 6}},
      {"multiply every member", GroupFix("pair", 'm'), 2, {20, 30, 5, 6}, {40, 60, 5, 6}},
      {"set the total", GroupFix("pair", 'x'), 100, {20, 30, 5, 6}, {40, 60, 5, 6}},
      {"all without a group all", GroupFix("all", 'm'), 2, {1, 2, 3, 4}, {2, 4, 6, 8}},
      {"grow each member with option s",
       GroupFix("pair", 'w', "s"),
       2,
       {0, 0, 5, 6},
       {Stored(1, 2001) * g, Stored(2, 2001) * g, 5, 6}},
      {"grow the total without it",
       GroupFix("pair", 'w'),
       2,
       {10, 30, 5, 6},
       {10 * (Stored(1, 2001) + Stored(2, 2001)) * g / 40,
        30 * (Stored(1, 2001) + Stored(2, 2001)) * g / 40, 5, 6}},
      {"a level with option s does nothing",
       GroupFix("pair", 'x', "s"),
       100,
       {20, 30, 5, 6},
       {20, 30, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open({c.fix}, {{{2002, c.v}}});
    EXPECT_EQ(Apply(2002, c.before), "");
    std::vector<float> got = Values();
    for (size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got[k], c.after[k]) << k;
    TearDown();
    SetUp();
  }
}

TEST_F(VectorFixTest, FixesThatCannotBeAppliedAreSkipped) {
  Fix beyond = SectorFix(5, 'x');
  Fix noText = SectorFix(3, 'e');
  Fix lastFix = SectorFix(1, 'x');
  // Only six value lists are given, because the vector fix has six elements and the seventh fix
  // has none to store a value in. A skipped fix does not end the call: both level fixes on sector
  // 2 still apply, and the later one leaves 9.
  Open({GroupFix("nosuch", 'x'), GroupFix("wide", 'x'), beyond, noText, SectorFix(2, 'x'),
        SectorFix(2, 'x'), lastFix},
       {{{2002, 1}}, {{2002, 1}}, {{2002, 1}}, {{2002, 1}}, {{2002, 8}}, {{2002, 9}}});
  EXPECT_EQ(Apply(2002, {1, 2, 3, 4}),
            "fix 1 (pce nosuch x) is skipped: the group nosuch is not defined in groups.bin.\n"
            "fix 2 (pce wide x) is skipped: the group wide holds sector 9, outside pce's sectors 1 "
            "to 4.\n"
            "fix 3 (pce 5 x) is skipped: sector 5 is outside pce's sectors 1 to 4.\n"
            "fix 4 (pce 3 e) needs an expression and has none; it is skipped.\n"
            "fix 7 (pce 1 x) is skipped: the vector fix has 6 elements, none for this fix; make "
            "fix longer.\n");
  EXPECT_EQ(Values(), (std::vector<float>{1, 9, 3, 4}));
}

TEST_F(VectorFixTest, ExpressionFixes) {
  Fix e = SectorFix(1, 'e', 2002, 2003);
  e.text = "pce2 * 2";
  Fix h = SectorFix(2, 'h', 2002, 2003);
  h.text = "fixval + pce3";
  Fix f = SectorFix(3, 'f', 2002, 2003);
  f.text = "pce4";
  // The fixes run in this order, each seeing the results of those before it. The first reads pce2
  // while it is still 2; the second reads pce3 as 3, before the third changes it, and gives 3 * (3
  // + 3) = 18. The third moves last year's 31 by the change in pce4, 4 / 41, and adds 1 per cent
  // of growth.
  Open({e, h, f}, {{{2002, 1}}, {{2001, 7}, {2002, 3}}, {{2002, 1}}});
  // A variable of the model has its current value in the year being solved.
  EXPECT_EQ(Apply(2002, {1, 2, 3, 4}), "");
  EXPECT_FLOAT_EQ(pce[1], 2 * 2);
  EXPECT_FLOAT_EQ(pce[2], 3 * (3 + 3));
  EXPECT_FLOAT_EQ(pce[3],
                  static_cast<float>(Stored(3, 2001) * 4 / Stored(4, 2001) * std::exp(0.01)));
}

TEST(Rdscale, ScalesPositiveUpAndNegativeDown) {
  struct Case {
    const char* what;
    std::vector<float> before;
    float target;
    std::vector<float> after;
    float factor;
  };
  // Positive members are multiplied by the factor f and negative ones divided by it. For 30 and
  // -10 with target 40, 30f - 10/f = 40 gives f = 1.5486; for -4 and -6 with target -5, f = 2
  // halves them. A result of 0 means that nothing was scaled.
  const Case cases[] = {
      {"positive members", {20, 30}, 60, {24, 36}, 1.2f},
      {"mixed signs", {30, -10}, 40, {46.4575f, -6.4575f}, 1.5486f},
      {"negative members", {-4, -6}, -5, {-2, -3}, 2},
      {"all zero with a target", {0, 0}, 5, {0, 0}, 0},
      {"a zero target of positive members", {3, 4}, 0, {3, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vector x(static_cast<int16_t>(c.before.size()), 1, 'n', 1, 1);
    for (size_t k = 0; k < c.before.size(); ++k) x[static_cast<int16_t>(k + 1)] = c.before[k];
    std::vector<int16_t> members;
    for (size_t k = 0; k < c.before.size(); ++k) members.push_back(static_cast<int16_t>(k + 1));
    EXPECT_NEAR(rdscale(x, members, c.target), c.factor, 1e-4);
    double sum = 0;
    for (size_t k = 0; k < c.after.size(); ++k) {
      EXPECT_NEAR(x[static_cast<int16_t>(k + 1)], c.after[k], 1e-3) << k;
      sum += x[static_cast<int16_t>(k + 1)];
    }
    // With factor 0 the members are left as they were, so their sum need not meet the target.
    if (c.factor != 0) {
      EXPECT_NEAR(sum, c.target, 1e-4);
    }
  }
}

TEST(Rdscale, ATinyTargetWarnsThroughSafesqrt) {
  Vector x(2, 1, 'n', 1, 1);
  x[1] = 1;
  x[2] = 1;
  ScopedConsole console;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // With no negative members the quadratic for the factor has the discriminant 1e-4 squared, or
  // 1e-8: positive, but small enough to draw the warning and to print as 0.000. The warning goes
  // to stdout and the prompt for a key to stderr.
  rdscale(x, {1, 2}, 1.0e-4f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad value sent to safesqrt():     0.000\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nTap a key to continue.  ESC to exit.");
}

}  // namespace
