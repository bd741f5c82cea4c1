/*
 * Checks the parser of layout texts, which declare a title, a span of years, packed files and the
 * entries of a store. Directives and entries go into one Layout, and entries keep their order and
 * source line. Some errors show in a single line, while others, such as missing years or a packed
 * matrix without its file, depend on several lines together.
 */
#include "formats/layout.h"

#include <gtest/gtest.h>

namespace {

TEST(Layout, ReadsDirectivesAndEntries) {
  // Uses comments, doubled quotes, runs of blanks and one CR LF, none of which may reach the
  // parsed values.
  const char* text =
      "# sample\n"
      "title \"Two \"\"sector\"\" test\"\n"
      "years 2010 2020\n"
      "packed am.pm\n"
      "out  2 1 0 v sectors\n"
      "AM   2 2 0 m \"row stub\" \"col stub\"   # coefficients\n"
      "PM   2 2 0 p\r\n"
      "lagv 1 2 3 v\n";
  Layout layout;
  std::string err;
  ASSERT_TRUE(ParseLayout(text, "l.txt", &layout, &err)) << err;
  EXPECT_EQ(layout.title, "Two \"sector\" test");
  EXPECT_EQ(layout.firstYear, 2010);
  EXPECT_EQ(layout.lastYear, 2020);
  ASSERT_EQ(layout.packedNames, std::vector<std::string>{"am.pm"});
  ASSERT_EQ(layout.entries.size(), 4u);
  const LayoutEntry& am = layout.entries[1];
  EXPECT_EQ(am.name, "AM");
  EXPECT_EQ(am.rows, 2);
  EXPECT_EQ(am.cols, 2);
  EXPECT_EQ(am.type, 'm');
  EXPECT_EQ(am.rowStub, "row stub");
  EXPECT_EQ(am.colStub, "col stub");
  EXPECT_EQ(am.line, 6);
  // A stub of one word needs no quotes, and one left out is the empty string.
  EXPECT_EQ(layout.entries[0].rowStub, "sectors");
  EXPECT_EQ(layout.entries[0].colStub, "");
  // The three numbers of an entry are rows, columns and lags, so "1 2 3" ends in 3 lags.
  EXPECT_EQ(layout.entries[3].lags, 3);
}

// For type p the third number is not a lag but the index of a packed line, counted from 0. With
// one packed line, 0 is valid and 1 is refused, and two matrices may not share an index. Layouts
// that lack years or entries have no line to blame and are reported at 1:1.
TEST(Layout, MalformedLayoutNamesLineAndColumn) {
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"years 2010 2020\nout 8 x 0 v\n", "l.txt:2:7: columns must be a number from 1 to 32767"},
      {"years 2010 2020\nout 8 1 0 v\nout 8 1 0 v\n", "l.txt:3:1: the name out is used twice"},
      {"years 2010 2020\nAM 8 8 0 v\n", "l.txt:2:10: a vector has one row or one column"},
      {"years 2010 2020\nout3 8 1 0 v\n",
       "l.txt:2:1: a name may not end in a digit (out3 reads as element 3 of out)"},
      {"years 2010 2020\n  o-t 8 1 0 v\n", "l.txt:2:4: a name holds only letters, digits and '_'"},
      {"years 2010 2020\nout 8 1 0 vv\n",
       "l.txt:2:11: the type is one letter: v (vector), m (matrix) or p (packed matrix)"},
      {"years 2010 2020\nout 8 1\n",
       "l.txt:2:1: expected: NAME ROWS COLUMNS LAGS TYPE [ROW-STUB [COLUMN-STUB]]"},
      {"years 2010 2020\nout 8 1 0 v \"open\n", "l.txt:2:13: unterminated quoted text"},
      {"years 2010 2020\nout 8 1 0 v a\"b\n", "l.txt:2:14: quote inside a word"},
      {"years 2020 2010\nout 8 1 0 v\n", "l.txt:1:12: the last year is before the first year"},
      {"years 10 2020\n", "l.txt:1:7: the first year must be a year from 1900 to 9999"},
      {"years 1800 2020\n", "l.txt:1:7: the first year must be a year from 1900 to 9999"},
      {"out 8 1 0 v\n", "l.txt:1:1: the layout has no \"years FIRST LAST\" line"},
      {"years 2010 2020\n# nothing\n", "l.txt:1:1: the layout has no entries"},
      {"years 2010 2020\nPM 2 2 0 p\n",
       "l.txt:2:1: packed matrix PM names packed file 0 but the layout has 0 packed lines"},
      {"years 2010 2020\npacked a.pm\nPM 2 2 1 p\n",
       "l.txt:3:1: packed matrix PM names packed file 1 but the layout has 1 packed line"},
      {"years 2010 2020\nout 8 1 0 v abcdefghijabcdefghijabcdefghij\n",
       "l.txt:2:13: a stub is longer than 29 characters"},
      {"title a b\nyears 2010 2020\n", "l.txt:1:1: expected: title \"TEXT\""},
      {"years 2010 2020\npacked a.pm\nPM 2 2 0 p\nQM 2 2 0 p\n",
       "l.txt:4:1: packed matrices PM and QM name the same file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Layout layout;
    std::string err;
    EXPECT_FALSE(ParseLayout(c.text, "l.txt", &layout, &err));
    // The whole message must match, so rewording an error means changing its case here.
    EXPECT_EQ(err, c.err);
  }
}

}  // namespace
