#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "expr/expr_fixture.h"

namespace {

TEST(Missing, TheValueAndItsBand) {
  EXPECT_EQ(std::bit_cast<uint32_t>(kMissingValue), 0xB58637BDu);
  EXPECT_EQ(isMissing(kMissingValue), 1);
  EXPECT_EQ(isMissing(-1.1e-6f), 1);  // the float nearest lies just inside
  EXPECT_EQ(isMissing(-1.11e-6f), 0);
  EXPECT_EQ(isMissing(-9.0e-7f), 0);  // the float nearest lies just outside
  EXPECT_EQ(isMissing(-9.01e-7f), 1);
  EXPECT_EQ(isMissing(0.0f), 0);
}

TEST_F(ExprTest, ArithmeticAndMissingValues) {
  struct Case {
    const char* text;
    std::vector<float> want;
    int code;
  };
  const Case cases[] = {
      {"2*3+4\n", {10, 10, 10, 10}, 'f'},
      {"2+3*4\n", {14, 14, 14, 14}, 'f'},
      {"8/2/2\n", {2, 2, 2, 2}, 'f'},
      {"-5\n", {-5, -5, -5, -5}, 'f'},
      {"2*(3+4)\n", {14, 14, 14, 14}, 'f'},
      {"10-2-3\n", {5, 5, 5, 5}, 'f'},
      {"6/0\n", {6, 6, 6, 6}, 'f'},
      {"y/z\n", {10, 10, 30, 10}, 'f'},
      {"x+y\n", {11, 22, 33, 44}, 'f'},
      {"x*y-x\n", {9, 38, 87, 156}, 'f'},
      {"m+1\n", {6, M, 8, 9}, 'f'},
      {"1+m\n", {6, M, 8, 9}, 'f'},
      {"m-m+2\n", {2, M, 2, 2}, 'f'},
      {"m*2\n", {10, M, 14, 16}, 'f'},
      {"2*m\n", {10, M, 14, 16}, 'f'},
      {"m/0\n", {5, M, 7, 8}, 'f'},
      {"a_b x\n", {1, 2, 3, 4}, 'f'},  // not a name: a_b is unknown (other key)
      {"x y\n", {10, 20, 30, 40}, 'f'},
      {"x[1]\n", {M, 1, 2, 3}, 'f'},
      {"x[0]\n", {1, 2, 3, 4}, 'f'},
      {"x[9]\n", {M, M, M, M}, 'f'},
      {"x[1]+1\n", {M, 2, 3, 4}, 'f'},
      {"x{2001}\n", {2, 2, 2, 2}, 'f'},
      {"x{1999}\n", {M, M, M, M}, 'f'},
      {"x{2004}\n", {M, M, M, M}, 'f'},
      {"1.5e3\n", {1.5, 1.5, 1.5, 1.5}, 'f'},  // 1.5 then the name e3, unknown
      {"12.5E-1\n", {1.25, 1.25, 1.25, 1.25}, 'f'},
      {"4,", {4, 4, 4, 4}, ','},
      {"4;", {4, 4, 4, 4}, ';'},
      {"4=", {4, 4, 4, 4}, '='},
      {"4)", {4, 4, 4, 4}, ')'},
      {"4", {4, 4, 4, 4}, 'e'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(SameSeries(c.want, r.values));
  }
}

// A term folded into the sum is not folded again, and a '*' left without its
// operand never pushes the operator stack past its two entries.
TEST_F(ExprTest, PendingTermsAndOperatorsAfterMissingOperands) {
  struct Case {
    const char* text;
    std::string keys;
    float want;
  };
  const Case cases[] = {
      {"2+", "", 2},           // the end of input where the rest would be
      {"2+nosuch\n", "k", 2},  // the unknown name answered with a key
      {"2*nosuch+3\n", "k", 5},
      {"2*nosuch*nosuch+3*nosuch-1\n", "kkk", 4},
      {"2-nosuch\n", "k", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text, c.keys);
    EXPECT_TRUE(SameSeries({c.want, c.want, c.want, c.want}, r.values));
  }
}

TEST_F(ExprTest, FailuresAndTheirMessages) {
  struct Case {
    const char* text;
    std::string keys;
    int code;
    std::string out;
    std::string console;
  };
  const Case cases[] = {
      {"2 + * 3\n", "", -1, "\r\nBad syntax in expression.\r\n", ""},
      {"2 * / 3\n", "", -1, "\r\nBad syntax in expression.\r\n", ""},
      {"2 [\n", "", -1, "\r\nUnrecognized element in expression\r\n", ""},
      {"2 _\n", "", -1, "\r\nUnrecognized element in expression\r\n", ""},
      {"2 ?\n", "", -1, "\r\nUnrecognized element in expression\r\n", ""},
      // The VAM file reports the name it could not read, then the evaluator asks.
      {"nosuch+1\n", "\x1b", 27, "nosuch not found.\n",
       "nosuch can't be found.\n\r\r\nTap a key to continue.  ESC to exit."},
      {"fixval\n", "k", 'f', "",
       "Error using fixval.  No fix!\n\r\r\nTap a key to continue.  ESC to exit."},
      {"x[y]\n", "", -1, "\r\nUnrecognized element in expression\r\n",
       "Lag must be an integer\r\n"},
      {"x[1}\n", "", 'f', "", "Missing bracket. "},
      // The brace after a bad date is left, and is no element of an expression.
      {"x{y}\n", "", -1,
       "Date must be a valid Vesk date. \r\n\r\nUnrecognized element in expression\r\n", ""},
      {"x{2001]\n", "", 'f', "Missing right brace. \r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text, c.keys);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.console, c.console);
  }
}

TEST_F(ExprTest, EscapeLeavesTheResultAsFoldedAndSkipsTheStatement) {
  ScopedConsole console("\x1b");
  Chopper reader;
  reader.setInput("3+nosuch*2+\n");
  std::vector<float> result;
  EXPECT_EQ(evaluate(reader, result), 27);
  EXPECT_TRUE(SameSeries({3, 3, 3, 3}, result));
  // The statement's continuation line was typed away; the input has ended.
  std::string text;
  EXPECT_EQ(reader.nextToken(&text), 'e');
}

TEST_F(ExprTest, MissingParenthesisSkipsTheStatementFromTheConsole) {
  EvalResult r = Eval("(x+y\n", "more text\r");
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out, "error: missing )");
  EXPECT_NE(r.console.find("more text"), std::string::npos);
}

TEST_F(ExprTest, ContinuationAtTheConsole) {
  struct Case {
    const char* text;
    std::string keys;
    float want;
    int code;
  };
  const Case cases[] = {
      {"\n", "3*4\r", 12, 'f'},  {"# only a note\n", "\r5\r", 5, 'f'}, {"1+\n", "2\r", 3, 'f'},
      {"1+\n", "\r2\r", 1, 'f'},  // an empty line after the operator's line ends it
      {"7\n8\n", "", 7, 'f'},     // only the first line of a text is read
      {"", "3\r", 0, 'e'},        // no line end: the text's end is the input's end
      {"1+\n", "2", 3, 'f'},      // the end of input ends the typed line
      {"1*\n", "", 1, 'e'},       // and with nothing typed it ends the expression
      {"\n", "", 0, 'e'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalResult r = Eval(c.text, c.keys);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(SameSeries({c.want, c.want, c.want, c.want}, r.values));
  }
}

TEST_F(ExprTest, DeepNestingIsRefused) {
  std::string text(5000, '(');
  EvalResult r = Eval(text + "1\n");
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(r.out.find("\r\nExpression too long.\r\n"), std::string::npos);
}

TEST_F(ExprTest, AlignSeries) {
  struct Case {
    int year;
    int period;
    std::vector<float> from;
    std::vector<float> want;
  };
  const Case cases[] = {
      {2000, 1, {1, 2, 3, 4, 5}, {1, 2, 3, 4}},
      {1998, 1, {1, 2, 3, 4, 5, 6, 7}, {3, 4, 5, 6}},  // starts earlier
      {1995, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {6, 7, 8, 9}},
      {2002, 1, {1, 2, 3}, {M, M, 1, 2}},  // starts later
      {1999, 1, {1, 2, 3}, {2, 3, M, M}},  // ends early
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    std::vector<float> x = c.from;
    alignSeries(x, c.year, c.period);
    EXPECT_TRUE(SameSeries(c.want, x));
  }
}

}  // namespace
