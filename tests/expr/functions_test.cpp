/*
 * Evaluates calls of the @ functions as text through Eval and compares the resulting series,
 * return codes and messages. The tables use the fixture's series x (1, 2, 3, 4) and m (5, missing,
 * 7, 8) and add others with Bind. After the tables of good and failing calls come the cases that
 * depend on something outside the expression: a key press, the state of the system generator, and
 * which numbered series exist for @csum.
 */
#include "expr/functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/system_random.h"
#include "expr/expr_fixture.h"

namespace {

TEST_F(ExprTest, FunctionResults) {
  // The zero in the third period makes @pct give -100 there and a missing value in the period
  // after, which has no base to divide by.
  Bind("p", {100, 110, 0, 5});
  // @peak takes the larger of the input and the last peak less its spill: 10, then 10 * 0.9 = 9
  // rather than 2, then 20, then 18 rather than 1.
  Bind("k", {10, 2, 20, 1});
  struct Case {
    const char* text;
    std::vector<float> want;
  };
  // @cum takes the first input as its earlier level too: with spill 0.5, x gives 1 * 0.5 + 1 =
  // 1.5, then 1.5 * 0.5 + 2 = 2.75. A missing input gives a missing result but keeps the level, so
  // m with spill 0 goes 10, missing, 10 + 7 = 17.
  const Case cases[] = {
      {"@exp(0)\n", {1, 1, 1, 1}},
      {"@exp(m)\n", {148.41316f, M, 1096.6332f, 2980.958f}},
      {"@log(0)\n", {M, M, M, M}},
      {"@log(-1)\n", {M, M, M, M}},
      {"@log(m)\n", {1.6094379f, M, 1.9459101f, 2.0794415f}},
      {"@sin(0)\n", {0, 0, 0, 0}},
      {"@fabs(0-x)\n", {1, 2, 3, 4}},
      {"@sq(x)\n", {1, 4, 9, 16}},
      {"@sqrt(-4)\n", {0, 0, 0, 0}},
      {"@sqrt(m)\n", {2.236068f, 0, 2.6457512f, 2.828427f}},
      {"@pos(-3)\n", {0, 0, 0, 0}},
      {"@pos(m-6)\n", {0, M, 1, 2}},
      {"@ifpos(-1)\n", {0, 0, 0, 0}},
      {"@ifpos(2)\n", {1, 1, 1, 1}},
      {"@pct(p)\n", {M, 10, -100, M}},
      {"@pct(m)\n", {M, M, M, 14.285714f}},
      {"@round(2.345, 2)\n", {2.35f, 2.35f, 2.35f, 2.35f}},
      {"@round(-2.345, 2)\n", {-2.35f, -2.35f, -2.35f, -2.35f}},
      {"@round(7.6, 0)\n", {8, 8, 8, 8}},
      {"@round(-2.5, 0)\n", {-3, -3, -3, -3}},
      {"@round(3e9, 0)\n", {3, 3, 3, 3}},                       // 3 then e9: nothing to round
      {"@round(30000*100000, 2)\n", {3e9f, 3e9f, 3e9f, 3e9f}},  // no integer holds it
      {"@round(1.5, 99)\n", {1.5f, 1.5f, 1.5f, 1.5f}},
      {"@pow(4, -0.5)\n", {0.5f, 0.5f, 0.5f, 0.5f}},
      {"@pow(2, 3)\n", {8, 8, 8, 8}},
      {"@pow(m, 2)\n", {25, M, 49, 64}},
      {"@cum(out, 1, 0)\n", {2, 3, 4, 5}},
      {"@cum(out, x, 0.5)\n", {1.5f, 2.75f, 4.375f, 6.1875f}},
      {"@cum(out, m, 0)\n", {10, M, 17, 25}},
      {"@peak(out, k, 0.1)\n", {10, 9, 20, 18}},
      {"2*@sq(x+1)-1\n", {7, 17, 31, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text);
    EXPECT_EQ(r.code, 'f');
    EXPECT_TRUE(SameSeries(c.want, r.values));
  }
}

TEST_F(ExprTest, FunctionFailures) {
  struct Case {
    const char* text;
    std::string out;
    std::string console;
  };
  // Both outputs are compared whole, so two empty strings demand a silent failure, as for @pow(2)
  // and @peak(out, 2). Function names are case-sensitive.
  const Case cases[] = {
      {"@1\n", "@ must be followed by function name", ""},
      {"@foo(1)\n", " foo is not a recognized function", ""},
      {"@Exp(1)\n", " Exp is not a recognized function", ""},
      {"@exp 1\n", "\r\n error in @exp function \r\n", ""},
      {"@log(1,2)\n", "\r\n error in @log function \r\n", ""},
      {"@pct(1\n", "\r\n error in @pct function \r\n", ""},
      {"@round(1)\n", "\r\n error in round function \r\n", ""},
      {"@round(1, x)\n", "\r\n error in round function \r\n", ""},
      {"@pow(2)\n", "", ""},
      {"@pow(2, x)\n", "\r\n error in @pow function \r\n", ""},
      {"@pow(2, 3\n", "\r\n error in @pow function \r\n", ""},
      {"@rand(1)\n", "", "\r\n error in @rand function \r\n"},
      {"@cum(1, 2, 3)\n", "syntax error in @cum(output,input,spill)", ""},
      {"@cum(out, 2)\n", "syntax error in @cum(output,input,spill)", ""},
      {"@peak(out, 2)\n", "", ""},
      {"@peak(out, 2, x)\n", "syntax error in @peak(output,input,spill)", ""},
      {"@csum out\n", "Syntax error in @csum(name,groupdefn)\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.console, c.console);
  }
}

TEST_F(ExprTest, EscapeInsideAnArgumentEndsTheExpressionQuietly) {
  EvalResult r = Eval("1+@exp(nosuch)\n", "\x1b");
  EXPECT_EQ(r.code, 27);
  EXPECT_EQ(r.out.find("error in"), std::string::npos);
}

// rand continues the system sequence: here from state 1, as when nothing
// else drew before.
TEST_F(ExprTest, RandDrawsFromTheSystemGenerator) {
  seedSystem(1);
  std::vector<float> want;
  uint32_t state = 1;
  // The state wraps modulo 2^32 in the unsigned arithmetic. Bits 16 to 30 give 0 to 32767, so a
  // draw lies in [0, 1): the first state, 22695478, gives 346 / 32768.
  for (int i = 0; i < 8; ++i) {
    state = state * 22695477u + 1u;
    want.push_back(static_cast<float>((state >> 16) & 0x7fff) / 32768.0f);
  }
  seedSystem(1);
  EvalResult first = Eval("@rand()\n");
  EvalResult second = Eval("@rand()\n");
  EXPECT_TRUE(SameSeries({want[0], want[1], want[2], want[3]}, first.values));
  EXPECT_TRUE(SameSeries({want[4], want[5], want[6], want[7]}, second.values));
  seedSystem(1);
}

TEST_F(ExprTest, CsumOverGroupDefinitions) {
  for (int k = 1; k <= 30; ++k) {
    if (k == 4) continue;  // a sector without a series is passed over
    Bind("out" + std::to_string(k), {float(k), float(k), float(k), float(2 * k)});
  }
  struct Case {
    const char* text;
    float want;
    std::string out;
  };
  // Parentheses exclude, and a nested pair puts back: 1-26 is 351 less the absent 4, "(5-10(7))"
  // takes off 45 and returns 7, which leaves 309.
  const Case cases[] = {
      {"@csum(out, 1-3)\n", 6, ""},
      {"@csum(out, 1-5)\n", 11, ""},
      {"@csum(out, 1-26(5,7))\n", 351 - 4 - 12, ""},
      {"@csum(out, 1-26(5-10(7)))\n", 351 - 4 - 45 + 7, ""},
      {"@csum(out, 2, 9, 30)\n", 41, ""},
      {"@csum(out, 1,\n", 1, ""},  // the end of input after the comma
      {"@csum(out, 1, 600, 2)\n", 3, "\nSector 600 in @csum is outside 1 to 499 and is left out."},
      {"@csum(out, 0)\n", 0, "\nSector 0 in @csum is outside 1 to 499 and is left out."},
      {"@csum(out, 2 - x)\n", 2, "\nA - must be followed by a number."},
      // The definition stops at the fault; the rest, "3)", is read as the expression's.
      {"@csum(out, 2 ? 3)\n", 3, "\nUnrecognized element ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text);
    EXPECT_EQ(r.values[0], c.want);
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
  }
  // A lag after the call moves the whole sum.
  EvalResult lagged = Eval("@csum(out, 1-3)[1]\n");
  // The unlagged sum is 6, 6, 6, 12, as the series double in the last period; the lag moves the 12
  // out of the range and leaves the first period missing.
  EXPECT_TRUE(SameSeries({M, 6, 6, 6}, lagged.values));
}

}  // namespace
