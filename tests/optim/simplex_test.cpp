// The downhill simplex search and its trial step, on objectives given as
// plain functions.
#include "optim/simplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/console.h"

namespace {

std::string FileText(FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Vertices given as rows of two parameters.
Simplex Triangle(std::vector<std::vector<float>> rows, std::vector<float> values) {
  Simplex s(2);
  for (int i = 1; i <= 3; ++i) {
    s.P[i][1] = rows[i - 1][0];
    s.P[i][2] = rows[i - 1][1];
    s.y[i] = values[i - 1];
  }
  return s;
}

TEST(TryPointTest, MovesTheWorstVertexThroughTheCentreOfTheOthersWhenThatIsLower) {
  struct Case {
    float factor;
    float value;  // the objective at the trial point
    float q1, q2;
    bool taken;
  } cases[] = {
      {-1.0f, 0.5f, 2.0f, 2.0f, true},   // reflection of (0,0) through (1,1)
      {2.0f, 0.5f, -1.0f, -1.0f, true},  // expansion: a = -0.5, b = -2.5
      {0.5f, 0.5f, 0.5f, 0.5f, true},    // contraction halfway to the centre
      {-1.0f, 9.0f, 2.0f, 2.0f, false},  // higher than the worst: nothing moves
      {-1.0f, 5.0f, 2.0f, 2.0f, false},  // equal to the worst: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    SCOPED_TRACE(c.value);
    Simplex s = Triangle({{2, 0}, {0, 2}, {0, 0}}, {1, 2, 5});
    SimplexPoint psum = {0, 2, 2};
    SimplexPoint seen;
    float v = tryPoint(
        s.P, s.y, psum, 2,
        [&](const SimplexPoint& q) {
          seen = q;
          return c.value;
        },
        3, c.factor);
    EXPECT_EQ(v, c.value);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[1], c.q1);
    EXPECT_FLOAT_EQ(seen[2], c.q2);
    if (c.taken) {
      EXPECT_EQ(s.y[3], c.value);
      EXPECT_EQ(s.P[3][1], c.q1);
      EXPECT_FLOAT_EQ(psum[1], 2 + c.q1);
      EXPECT_FLOAT_EQ(psum[2], 2 + c.q2);
    } else {
      EXPECT_EQ(s.y[3], 5.0f);
      EXPECT_EQ(s.P[3][1], 0.0f);
      EXPECT_EQ(psum[1], 2.0f);
    }
  }
}

TEST(SimplexSearchTest, FindsTheMinimumOfABowlAndLeavesItInRowOne) {
  // Minimum 1 at (3, -2); the start lies well away from it.
  auto bowl = [](const SimplexPoint& p) {
    return 1.0f + (p[1] - 3) * (p[1] - 3) + 2 * (p[2] + 2) * (p[2] + 2);
  };
  Simplex s = Triangle({{0, 0}, {1, 0}, {0, 1}}, {0, 0, 0});
  for (int i = 1; i <= 3; ++i) s.y[i] = bowl(s.P[i]);
  testing::internal::CaptureStdout();
  simplexSearch(s.P, s.y, 2, 1.0e-6f, bowl, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(s.P[1][1], 3.0f, 0.01f);
  EXPECT_NEAR(s.P[1][2], -2.0f, 0.01f);
  EXPECT_EQ(s.y[1], bowl(s.P[1]));
  for (int i = 2; i <= 3; ++i) EXPECT_LE(s.y[1], s.y[i]);
}

// Reflection and contraction both fail, so the simplex shrinks towards its
// lowest vertex (row 2 here): every other vertex moves halfway to it and is
// evaluated once; the lowest vertex keeps its place and its value without
// being evaluated again. The shrunk values are close enough to end the search.
TEST(SimplexSearchTest, ShrinkMovesEveryVertexButTheLowestHalfwayTowardsIt) {
  Simplex s = Triangle({{1, 0}, {0, 0}, {0, 1}}, {1, 0.25f, 2});
  std::vector<SimplexPoint> calls;
  auto objective = [&](const SimplexPoint& p) {
    calls.push_back(p);
    return calls.size() <= 2 ? 10.0f : 0.2500001f;
  };
  FILE* check = std::tmpfile();
  ASSERT_NE(check, nullptr);
  testing::internal::CaptureStdout();
  simplexSearch(s.P, s.y, 2, 0.001f, objective, check);
  std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(calls.size(), 4u);  // reflection, contraction, two shrunk vertices
  EXPECT_EQ(s.y[1], 0.25f);
  EXPECT_EQ(s.P[1][1], 0.0f);
  EXPECT_EQ(s.P[1][2], 0.0f);
  // Vertex 1 went to row 2 when the lowest took row 1.
  EXPECT_EQ(s.P[2][1], 0.5f);
  EXPECT_EQ(s.P[2][2], 0.0f);
  EXPECT_EQ(s.P[3][1], 0.0f);
  EXPECT_EQ(s.P[3][2], 0.5f);
  for (const SimplexPoint& p : {calls[2], calls[3]}) EXPECT_FALSE(p[1] == 0 && p[2] == 0);

  const std::string lines =
      "  Initial:      0.2500000    2.0000000    1.5555556    0.0010000\n"
      "  Shrink:       0.2500000    0.2500001    0.0000004    0.0010000\n";
  EXPECT_EQ(out,
            "\nStarting or restarting maximization"
            "\n                Best Point   Worst Point   Diff/Avg    Criterion\n" +
                lines);
  EXPECT_EQ(FileText(check), lines);
  std::fclose(check);
}

TEST(SimplexSearchTest, HalvingThatNoLongerMovesAValueTakesTheLowestVertexValue) {
  // Two neighbouring floats above 1: the midpoint of the upper one and the
  // lower one rounds back to the upper one in 32 bits.
  const float lower = std::nextafter(1.0f, 2.0f);
  const float upper = std::nextafter(lower, 2.0f);
  Simplex s = Triangle({{upper, 5}, {lower, 1}, {lower, 3}}, {1, 0.25f, 2});
  int calls = 0;
  auto objective = [&](const SimplexPoint&) { return ++calls <= 2 ? 10.0f : 0.2500001f; };
  testing::internal::CaptureStdout();
  simplexSearch(s.P, s.y, 2, 0.001f, objective, nullptr);
  testing::internal::GetCapturedStdout();
  // Row 2 holds the first vertex after the exchange with the lowest.
  EXPECT_EQ(s.P[2][1], lower);
  EXPECT_EQ(s.P[2][2], 3.0f);
}

TEST(SimplexSearchTest, AFlatObjectiveEndsAfterTheStallLimit) {
  Simplex s = Triangle({{0, 0}, {1, 0}, {0, 1}}, {1, 3, 3});
  int calls = 0;
  // Every trial is worse than the worst vertex but never ends the search by
  // its spread: only the stall limit (10 per parameter) stops it.
  auto objective = [&](const SimplexPoint&) {
    ++calls;
    return 3.0f;
  };
  testing::internal::CaptureStdout();
  simplexSearch(s.P, s.y, 2, 0.001f, objective, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t at = out.find("    0.0010000\n"); at != std::string::npos;
       at = out.find("    0.0010000\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 20u);
  EXPECT_EQ(s.y[1], 1.0f);
  EXPECT_GT(calls, 0);
}

TEST(SimplexSearchTest, AtATerminalEachProgressLineStartsInColumnOne) {
  ScopedConsole console;
  console.console.terminal = true;
  console.console.row = 7;
  console.console.col = 30;
  Simplex s = Triangle({{1, 0}, {0, 0}, {0, 1}}, {1, 0.25f, 2});
  int calls = 0;
  auto objective = [&](const SimplexPoint&) { return ++calls <= 2 ? 10.0f : 0.2500001f; };
  testing::internal::CaptureStdout();
  simplexSearch(s.P, s.y, 2, 0.001f, objective, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(console.console.output, "<at 7,1><at 7,1>");
}

}  // namespace
