// The fix-text seeds of the data tool's fuzz target are the listing the
// writer makes of parsed fixes (see support/seed_corpus.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fix_text.h"
#include "support/seed_corpus.h"

namespace {

// The seeds are compared with the listing of the parsed fixes, not with the text below, so a
// change in how fixes are listed also changes the expected corpus.
TEST(FixTextSeeds, CorpusIsTheListing) {
  std::string err;
  std::vector<VectorFixText> vectorFixes;
  // One line for each kind of target, a sector number, a group name and all, plus an expression
  // whose two values are missing.
  ASSERT_TRUE(
      ParseVectorFixes("pce 3 m 2020-2022 1.05 1.05 1.1\n"
                       "pce goods c 2021 5\n"
                       "im all w 2020-2021 2 2 options=s\n"
                       "pce 1 e 2020-2021 - - \"pce1 * 1.02\"\n",
                       "v.txt", &vectorFixes, &err))
      << err;
  std::string vectors;
  for (const VectorFixText& f : vectorFixes) vectors += VectorFixLine(f);
  std::vector<MacroFixText> macroFixes;
  // Covers a fix with a value per year, one without years and the rho form.
  ASSERT_TRUE(
      ParseMacroFixes("invtot m 2020-2022 1.02 1.02 1.03\ngdp k\n"
                      "pcetot r rho 0.5 rs 2019\n",
                      "m.txt", &macroFixes, &err))
      << err;
  std::string macros;
  for (const MacroFixText& f : macroFixes) macros += MacroFixLine(f);
  ExpectSeed("data_text", "vector_fixes", SeedText(vectors));
  ExpectSeed("data_text", "macro_fixes", SeedText(macros));
}

}  // namespace
