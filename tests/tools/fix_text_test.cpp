/*
 * Checks the text form of vector and macro fixes in both directions. The parsers turn lines into
 * fix records, and VectorFixLine and MacroFixLine write each record back as one line in a uniform
 * style. Reading that listing again must give the same listing. Malformed lines must fail with a
 * message that starts with file, line and column.
 */
#include "formats/fix_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FixText, VectorFixesReadAndWriteBack) {
  // Mixes comments, a blank line, CR LF and a tab, all of which the listing drops or evens out.
  const std::string text =
      "# fixes\n"
      "pce 3 m 2020-2022 1.05 1.05 1.1\r\n"
      "\n"
      "pce goods c 2021 5  # a comment\n"
      "im\tall w 2020-2021 2 -1e-06 options=s\n"
      "pce 1 e 2020-2021 - 7 \"pce1 * \"\"2\"\" # not a comment\"\n";
  std::vector<VectorFixText> fixes;
  std::string err;
  ASSERT_TRUE(ParseVectorFixes(text, "f.txt", &fixes, &err)) << err;
  ASSERT_EQ(fixes.size(), 4u);
  EXPECT_EQ(fixes[0].sector, 3);
  EXPECT_FALSE(fixes[0].isGroup);
  EXPECT_EQ(fixes[0].values, (std::vector<float>{1.05f, 1.05f, 1.1f}));
  EXPECT_EQ(fixes[1].group, "goods");
  // A single year is stored as a range whose ends are equal, and the listing writes it as one year
  // again.
  EXPECT_EQ(fixes[1].fromYear, 2021);
  EXPECT_EQ(fixes[1].toYear, 2021);
  EXPECT_EQ(fixes[2].options, "s");
  // The number -1e-06 is the very value that '-' stands for, as fixes[3].values[0] shows below.
  // The listing therefore writes it as '-', and a fix cannot hold it as an ordinary number.
  EXPECT_EQ(fixes[2].values[1], -0.000001f);
  // Inside double quotes a # starts no comment, and a doubled quote stands for one.
  EXPECT_EQ(fixes[3].text, "pce1 * \"2\" # not a comment");
  EXPECT_EQ(fixes[3].values[0], -0.000001f);
  std::string listed;
  for (const VectorFixText& f : fixes) listed += VectorFixLine(f);
  EXPECT_EQ(listed,
            "pce 3 m 2020-2022 1.05 1.05 1.1\n"
            "pce goods c 2021 5\n"
            "im all w 2020-2021 2 - options=s\n"
            "pce 1 e 2020-2021 - 7 \"pce1 * \"\"2\"\" # not a comment\"\n");
  // Compares the second listing with the first, not with the input, whose comments and spacing are
  // gone.
  std::vector<VectorFixText> again;
  ASSERT_TRUE(ParseVectorFixes(listed, "l.txt", &again, &err)) << err;
  std::string relisted;
  for (const VectorFixText& f : again) relisted += VectorFixLine(f);
  EXPECT_EQ(relisted, listed);
}

TEST(FixText, MalformedVectorFixesNameLineAndColumn) {
  struct Case {
    std::string text;
    const char* err;
  };
  // Several cases sit just past a limit: a group name of 25 characters against 24, an expression
  // of 499 against 498. Something absent is reported just past the end of the line, so the 7
  // characters of "pce 3 m" give column 8. The last case shows that blank lines count in the line
  // number.
  const Case cases[] = {
      {"pce 3 m\n", "f.txt:1:8: a vector fix is VARIABLE TARGET TYPE YEARS"},
      {"pce 0 m 2020 1\n", "f.txt:1:5: a sector is numbered from 1"},
      {"pce 3 mm 2020 1\n", "f.txt:1:7: the type is one letter"},
      {"pce 3 m 2022-2020 1\n", "f.txt:1:9: expected the years as FIRST-LAST"},
      {"pce 3 m 2020-2021 1\n",
       "f.txt:1:9: the years 2020-2021 need 2 values, one per year; 1 given"},
      {"pce 3 m 2020 x\n", "f.txt:1:14: expected a number or '-' for the missing value, not x"},
      {"pce 3 m 2020 1e40\n", "f.txt:1:14: the number is outside the range of 32-bit values"},
      {"pce 3 e 2020 1\n", "f.txt:1:7: type e needs an expression in double quotes"},
      {"pce 3 m 2020 1 \"pce1\"\n", "f.txt:1:16: type m takes no expression"},
      {"pce 3 e 2020 1 \"pce1\n", "f.txt:1:16: unterminated quoted text"},
      {"pce 3 e 2020 1 \"a\" 2\n", "f.txt:1:20: the expression ends the line"},
      {"pce 3 m 2020 options=s 1\n", "f.txt:1:24: the values come before options="},
      {"pce 3 m 2020 1 options=s1\n", "f.txt:1:16: options are letters"},
      {"pce " + std::string(25, 'g') + " m 2020 1\n", "f.txt:1:5: a group name has at most 24"},
      {"pce 3 e 2020 1 \"" + std::string(499, 'x') + "\"\n",
       "f.txt:1:16: the expression has 499 characters, more than 498"},
      {"\n\npce 3 m 2020 1\npce 3 m\n", "f.txt:4:8:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<VectorFixText> fixes;
    std::string err;
    EXPECT_FALSE(ParseVectorFixes(c.text, "f.txt", &fixes, &err));
    // A position of 0 means the message starts with the expected text; what follows it is left
    // open.
    EXPECT_EQ(err.find(c.err), 0u) << err;
  }
  std::string many;
  for (int i = 0; i < 501; ++i) many += "pce 1 m 2020 1\n";
  std::vector<VectorFixText> fixes;
  std::string err;
  EXPECT_FALSE(ParseVectorFixes(many, "f.txt", &fixes, &err));
  EXPECT_EQ(err, "f.txt:501:1: a bank holds at most 500 fixes");
}

TEST(FixText, MacroFixesReadAndWriteBack) {
  // Already in the style of the listing, so the output can be compared with the input itself.
  const std::string text =
      "invtot m 2020-2022 1.02 - 1.03\n"
      "gdp k\n"
      "pcetot r rho 0.5 rs 2019\n"
      "invtot f 2021 3 \"gdp\"\n";
  std::vector<MacroFixText> fixes;
  std::string err;
  ASSERT_TRUE(ParseMacroFixes(text, "m.txt", &fixes, &err)) << err;
  ASSERT_EQ(fixes.size(), 4u);
  EXPECT_EQ(fixes[0].fromYear, 2020);
  // A fix without years, such as type k here, has -1 as its first year and no values.
  EXPECT_EQ(fixes[1].fromYear, -1);
  EXPECT_TRUE(fixes[1].values.empty());
  // A rho fix has no range of years; rho and the year after rs are both kept as floats in values,
  // in that order.
  EXPECT_EQ(fixes[2].values, (std::vector<float>{0.5f, 2019.0f}));
  EXPECT_EQ(fixes[3].text, "gdp");
  std::string listed;
  for (const MacroFixText& f : fixes) listed += MacroFixLine(f);
  EXPECT_EQ(listed, text);

  struct Case {
    const char* text;
    const char* err;
  };
  // A rho fix accepts no '-' for rho, unlike the yearly values of other types, and a series name
  // may not contain a colon.
  const Case cases[] = {
      {"invtot\n", "m.txt:1:7: a macro fix is SERIES TYPE YEARS"},
      {"invtot m\n", "m.txt:1:9: expected the years"},
      {"invtot:x m 2020 1\n", "m.txt:1:1: expected the name of a series"},
      {"pcetot r 0.5 2019\n", "m.txt:1:10: a rho fix is SERIES r rho RHO rs YEAR"},
      {"pcetot r rho - rs 2019\n", "m.txt:1:14: rho is a number"},
      {"invtot h 2020 1\n", "m.txt:1:8: type h needs an expression"},
      {"abcdefghijabcdefghijabcdefghi m 2020 1\n", "m.txt:1:1: a macro fix's name SERIES:TYPE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(ParseMacroFixes(c.text, "m.txt", &fixes, &err));
    EXPECT_EQ(err.find(c.err), 0u) << err;
  }
}

}  // namespace
