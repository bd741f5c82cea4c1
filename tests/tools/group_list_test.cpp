/*
 * Checks the parser of sector groups, which reads lines of a name, a colon and a list of numbers
 * or ranges. The caller gives the highest sector number, 8 in these tests, and members beyond it
 * are refused.
 */
#include "formats/group_list.h"

#include <gtest/gtest.h>

namespace {

TEST(GroupList, ReadsNamesNumbersAndRanges) {
  std::vector<GroupDefinition> groups;
  std::string err;
  ASSERT_TRUE(ParseGroupList("# groups\ngoods: 1-3\n\nenergy :2, 4 # note\nmix: 8,6-7 5\r\n",
                             "g.txt", 8, &groups, &err))
      << err;
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "goods");
  // Ranges are expanded into single sectors.
  EXPECT_EQ(groups[0].members, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(groups[1].name, "energy");
  EXPECT_EQ(groups[1].members, (std::vector<int16_t>{2, 4}));
  // Members keep the order of the text and are not sorted: 8,6-7 5 gives 8, 6, 7, 5. Commas and
  // blanks separate alike.
  EXPECT_EQ(groups[2].members, (std::vector<int16_t>{8, 6, 7, 5}));
}

// A sector may also not recur through a range: in "1-3 2" the 2 at column 8 is already covered. A
// range past the limit is reported where it starts.
TEST(GroupList, MalformedListNamesLineAndColumn) {
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"goods 1-3\n", "g.txt:1:7: expected ':' after the group name"},
      {": 1\n", "g.txt:1:1: a group needs a name before the ':'"},
      {"a: 1\na: 2\n", "g.txt:2:1: the group a is defined twice"},
      {"a: 1, x\n", "g.txt:1:7: expected a sector number or a range such as 2-5"},
      {"a: 3-1\n", "g.txt:1:4: a range runs from the lower number to the higher"},
      {"a: 1-\n", "g.txt:1:6: expected the number that ends the range"},
      {"a: 2-9\n", "g.txt:1:4: sectors are numbered from 1 to 8"},
      {"a: 0\n", "g.txt:1:4: sectors are numbered from 1 to 8"},
      {"a: 1-3 2\n", "g.txt:1:8: sector 2 is listed twice"},
      {"a:\n", "g.txt:1:3: the group a has no sectors"},
      {"a: 1x\n", "g.txt:1:5: expected ',' or a blank between sectors"},
      {"abcdefghijabcdefghijab: 1\n", "g.txt:1:1: a group name has at most 21 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<GroupDefinition> groups;
    std::string err;
    EXPECT_FALSE(ParseGroupList(c.text, "g.txt", 8, &groups, &err));
    EXPECT_EQ(err, c.err);
  }
}

}  // namespace
