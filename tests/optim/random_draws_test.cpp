#include "optim/random_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Expected values below were worked out from the recurrences by hand and with
// an independent calculation, not by running this code.

TEST(SystemGenerator, FirstValuesFromStateOneAndZero) {
  ResetRandomDraws();
  // From program start (state 1): 1 * 22695477 + 1 = 22695478, >> 16 = 346.
  for (int expected : {346, 130, 10982, 1090, 11656}) EXPECT_EQ(nextSystem(), expected);
  seedSystem(0);
  for (int expected : {0, 346, 130, 10982, 1090}) EXPECT_EQ(nextSystem(), expected);
}

TEST(SystemGenerator, ValuesStayBelow32768) {
  seedSystem(0xffffffffu);
  for (int i = 0; i < 10000; ++i) {
    int v = nextSystem();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(Ran0, FirstDeviatesAreShuffledSystemValues) {
  ResetRandomDraws();
  // System values 23461, 25878, ... divided by 32768.
  const int expected[] = {23461, 25878, 11562, 9679, 20143, 32231};
  for (int v : expected) EXPECT_EQ(RAN0(), static_cast<float>(v) / 32768.0f);
}

TEST(Ran0, SetUpReseedsTheSystemGeneratorWithZero) {
  ResetRandomDraws();
  nextSystem();  // whatever the state, the first RAN0 starts from seed 0
  nextSystem();
  EXPECT_EQ(RAN0(), 23461.0f / 32768.0f);
  // Set-up took 97 + 97 + 1 values and the first draw one more: 196 in all.
  ResetRandomDraws();
  seedSystem(0);
  for (int i = 0; i < 196; ++i) nextSystem();
  int following = nextSystem();
  ResetRandomDraws();
  RAN0();
  EXPECT_EQ(nextSystem(), following);
}

namespace {

std::vector<float> FirstDeviates(int count) {
  std::vector<float> v;
  for (int i = 0; i < count; ++i) v.push_back(normalDeviate());
  return v;
}

}  // namespace

TEST(RunSeed, DrawsFollowFromTheSeedAlone) {
  ResetRandomDraws();
  const std::vector<float> plain = FirstDeviates(6);
  // The system generator starts from the seed itself...
  ResetRandomDraws();
  SeedRandomDraws(1);
  EXPECT_EQ(nextSystem(), 346);
  // ...and RAN0's set-up starts from it too, whatever came before, so the same
  // seed gives the same draws and another seed other draws.
  ResetRandomDraws();
  SeedRandomDraws(7);
  const std::vector<float> seven = FirstDeviates(6);
  ResetRandomDraws();
  SeedRandomDraws(7);
  for (int i = 0; i < 5; ++i) nextSystem();
  EXPECT_EQ(FirstDeviates(6), seven);
  for (uint32_t other : {1u, 8u, 0xffffffffu}) {
    SCOPED_TRACE(other);
    ResetRandomDraws();
    SeedRandomDraws(other);
    const std::vector<float> drawn = FirstDeviates(6);
    EXPECT_NE(drawn, seven);
    EXPECT_NE(drawn, plain);
  }
  // Seed 0 is the set-up's own start: the plain draws. A reset forgets the seed.
  ResetRandomDraws();
  SeedRandomDraws(0);
  EXPECT_EQ(FirstDeviates(6), plain);
  ResetRandomDraws();
  EXPECT_EQ(FirstDeviates(6), plain);
}

TEST(NormalDeviate, FirstPairsAndTheirOrder) {
  ResetRandomDraws();
  // Second member of each pair (y f) first, then the kept x f.
  const float expected[] = {0.913723528f, 0.681106091f, -1.3438791f,
                            -0.96647054f, 0.150167108f, 0.0356205069f};
  // Exact: x, y, r and f are each rounded to a 32-bit real as they are stored.
  for (float v : expected) EXPECT_EQ(normalDeviate(), v);
}

TEST(NormalDeviate, PolarPairMustLieInsideTheCircleOffItsCentre) {
  struct Case {
    float x, y;
    bool accepted;
  } cases[] = {
      {0.0f, 0.0f, false},  {1.0f, 0.0f, false}, {0.6f, 0.8f, false},   {-0.5f, 0.5f, true},
      {0.0f, 0.001f, true}, {0.99f, 0.1f, true}, {-1.0f, -1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    float r = -1.0f;
    EXPECT_EQ(AcceptPolarPair(c.x, c.y, &r), c.accepted);
    EXPECT_NEAR(r, c.x * c.x + c.y * c.y, 1e-6f);
  }
}

TEST(NormalDeviate, SampleLooksStandardNormal) {
  ResetRandomDraws();
  double sum = 0, squares = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    float v = normalDeviate();
    ASSERT_TRUE(std::isfinite(v));
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.03);
  EXPECT_NEAR(squares / n, 1.0, 0.05);
}

namespace {

// An n x n draw matrix indexed from 0, freed at scope end.
struct TestMatrix {
  TestMatrix(int16_t n, std::vector<float> values) : n(n) {
    m = AllocRealMatrix(0, static_cast<int16_t>(n - 1), 0, static_cast<int16_t>(n - 1));
    for (int j = 0; j < n; ++j)
      for (int r = 0; r < n; ++r) m[j][r] = values[j * n + r];
  }
  ~TestMatrix() { FreeRealMatrix(m, 0, static_cast<int16_t>(n - 1), 0); }
  int16_t n;
  RealMatrix m;
};

}  // namespace

TEST(DrawCoefficients, AddsMatrixTimesDeviates) {
  ResetRandomDraws();
  // z = 0.913723528, 0.681106091, -1.3438791; b[j] = M[j][r] z[r] + b[j] for
  // r = 0, 1, 2, rounded at each step. Summing a row in double precision, or
  // its columns in another order, ends one bit away in some of these rows.
  TestMatrix m(3, {3.1f, 0.3f, 1.3f, 2.5f, 0.1f, 3.1f, 0.2f, 0.3f, -1.7f});
  float b[3] = {1.5f, 10.1f, 1.5f};
  drawCoefficients(b, 3, m.m);
  EXPECT_EQ(b[0], 2.78983212f);
  EXPECT_EQ(b[1], 8.28639412f);
  EXPECT_EQ(b[2], 4.17167139f);
  // The next equation continues the sequence.
  TestMatrix one(1, {1.0f});
  float c = 0.0f;
  drawCoefficients(&c, 1, one.m);
  EXPECT_EQ(c, -0.96647054f);
}

TEST(DrawCoefficients, ZeroMatrixLeavesCoefficientsButUsesDeviates) {
  ResetRandomDraws();
  TestMatrix zero(3, std::vector<float>(9, 0.0f));
  float b[3] = {1.5f, -2.0f, 0.25f};
  drawCoefficients(b, 3, zero.m);
  EXPECT_EQ(b[0], 1.5f);
  EXPECT_EQ(b[1], -2.0f);
  EXPECT_EQ(b[2], 0.25f);
  // Three deviates were taken: the fourth of the sequence comes next.
  EXPECT_NEAR(normalDeviate(), -0.96647054f, 3e-7f);
}
