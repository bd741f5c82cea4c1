// The fix compiler takes what each type needs from the table of fix types:
// every letter of the alphabet, with and without an expression.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/fix_text.h"
#include "store/fix_types.h"

namespace {

TEST(FixTypesTable, LettersAreLowerCaseAndOnce) {
  std::set<char> seen;
  for (const FixType& t : FixTypes()) {
    EXPECT_TRUE(t.letter >= 'a' && t.letter <= 'z') << t.letter;
    EXPECT_TRUE(seen.insert(t.letter).second) << t.letter << " has two rows";
    EXPECT_TRUE(t.vector || t.macro) << t.letter;
    EXPECT_TRUE(!t.expression || (t.vector && t.macro)) << t.letter;
  }
  EXPECT_EQ(MacroFixTypeLetters(), "cmgioskehfntwr");
}

TEST(FixTypesTable, CompilersAskForAnExpressionExactlyWhereTheTableDoes) {
  for (char c = 'a'; c <= 'z'; ++c) {
    if (c == 'r') continue;  // a rho fix has a layout of its own
    const std::string type(1, c);
    for (bool withText : {false, true}) {
      SCOPED_TRACE(type + (withText ? " with an expression" : " without one"));
      const std::string text = withText ? " \"pce1 * 2\"\n" : "\n";
      std::vector<VectorFixText> vector;
      std::vector<MacroFixText> macro;
      std::string err;
      const bool wanted = FixTypeTakesExpression(c) == withText;
      EXPECT_EQ(ParseVectorFixes("pce 3 " + type + " 2020 1" + text, "f.txt", &vector, &err),
                wanted)
          << err;
      EXPECT_EQ(ParseMacroFixes("invtot " + type + " 2020 1" + text, "m.txt", &macro, &err), wanted)
          << err;
    }
  }
}

}  // namespace
