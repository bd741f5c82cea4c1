/*
 * Checks a catalogue of message texts found by module name and number, and the lifetime of the
 * tables behind it. The first construction builds the tables, later ones only raise a shared
 * instance count, and the destruction that brings the count to zero frees them. Lookups are static
 * and need no object at hand, but they find a text only while some instance is alive. The tests
 * therefore lean on a program-wide instance, and the last one removes it in a child process.
 */
#include "store/vesk_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts are compared byte for byte with their placeholders unfilled, because a caller's arguments
// must match them in type and order: msgvesk 0 needs two unsigned long values. Several rows are
// near twins, such as msgbk 13 and 14, which differ only in a space or a period before the line
// end.
TEST(VeskMessage, EntriesLookedUpByThisSystem) {
  struct Case {
    const char* module;
    int number;
    const char* text;
  } cases[] = {
      {"msgbk", 1, "\r\nCannot open %s\r\nNo bank now assigned\r\n"},
      {"msgbk", 2, "\r\n Cannot open index file %s\r\nNo bank now assigned\r\n"},
      {"msgbk", 3, "\r\nTitle of assigned bank:\r\n%s"},
      {"msgbk", 4, "\r\nBase year %d; first period covered %d"},
      {"msgbk", 5, "\r\nMax observations per series %d.  "},
      {"msgbk", 6, "Contains %d series.\r\n"},
      {"msgbk", 7, "\r\nCannot position to write "},
      {"msgbk", 8, "\r\nCannot write %s on %f"},
      {"msgbk", 9, "\r\nNo room for any more variables in data bank\r\n"},
      {"msgbk", 10, "\r\nSeries = %d; Characters in names = %d"},
      {"msgbk", 11, " \r\nCannot fseek.\r\n"},
      {"msgbk", 12, "\r\nCannot write index file.\r\n"},
      {"msgbk", 13, "\r\nIndex file not written \r\n"},
      {"msgbk", 14, "\r\nIndex file not written.\r\n"},
      {"msgbk", 15, "\r\nCannot fseek.\r\n"},
      {"msgbk", 16, "\r\nCannot read index file.\r\n"},
      {"msgbk", 17, "\r\nIndex file not read \r\n"},
      {"msgbk", 18, "\r\nIndex file not read.\r\n"},
      {"msgbk", 19, "\r\nIndex file read.\r\n"},
      {"msgbk", 24, "\r\nCannot open %s.\r\n"},
      {"msgbk", 65, "\r\nThis bank assigned as bank: %c.\r\n"},
      {"msgbk", 66, "\r\nBase year %d."},
      {"msglsc", 11, "=== more ===="},
      {"msgrhs", 0, "error: missing )"},
      {"msgrhs", 1, "\r\nUnrecognized element in expression\r\n"},
      {"msgrhs", 2, "\r\nBad syntax in expression.\r\n"},
      {"msgrhs", 3, "\r\nFrequency conflict in expression.\r\n"},
      {"msgrhs", 5, "@ must be followed by function name"},
      {"msgrhs", 6, " %s is not a recognized function"},
      {"msgrhs", 7, "syntax error in @cum(output,input,spill)"},
      {"msgrhs", 8, "syntax error in @peak(output,input,spill)"},
      {"msgrhs", 9, "\r\n error in %s function \r\n"},
      {"msgvesk", 8, "Missing bracket. "},
      {"msgvesk", 9, "Date must be a valid Vesk date. \r\n"},
      {"msgvesk", 10, "Missing right brace. \r\n"},
      {"msgvesk", 13, "Lag must be an integer\r\n"},
      {"msgbk", 0, "\r\nFormat is \r\nbank <filename>\r\n"},
      {"msgbk", 53, "\r\nBase year %d; first period covered %d."},
      {"msgbk", 67, "\r\nIllegal name: %s.\r\n"},
      {"msgvesk", 0, "\r\nCore left %lu Core required %lu ."},
      {"msgvesk", 5, "\r\nNot a Vesk command.\r\n"},
      {"msgvesk", 34, "\nArithmetic error in last operation. Do not trust result.\n"},
      {"msglsc", 17, "\r === tap space bar for more; tap Esc to break ==="},
      {"msgrhs", 10, "Indicator shorter than source.\n"},
      {"msgutil", 0, "\r\nEnd of File on input.\r\n"},
      {"msgutil", 1, "Not enough space for %s, %d to %d.\n"},
      {"msgbpl", 3, "\n Too many series"},
      {"msgrc", 0, "\r\nNot enough memory"},
      {"msgrc", 2, "Too much data\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.number));
    const char* text = VeskMessage::lookup(c.module, c.number);
    // A null result ends the whole test here, so the rows after it are not tried.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(VeskMessage, ModuleSizesAndEmptyEntries) {
  // Entries holding a text, by module; every other number in range is empty
  // and numbers past the table give nothing.
  struct Case {
    const char* module;
    int size;
    // Ranges include both ends. For msgrhs, 3 and 5 hold texts while 4 and 11 to 19 do not.
    std::vector<std::pair<int, int>> filled;
  } cases[] = {
      {"msgbk", 70, {{0, 24}, {27, 67}}},
      {"msgvesk", 45, {{0, 13}, {21, 34}}},
      {"msglsc", 80, {{0, 5}, {7, 8}, {11, 18}, {20, 24}, {26, 47}, {58, 62}}},
      {"msgrhs", 40, {{0, 3}, {5, 10}, {20, 25}}},
      {"msgutil", 10, {{0, 3}}},
      {"msgbpl", 35, {{0, 18}}},
      {"msgrc", 35, {{0, 31}}},
  };
  for (const Case& c : cases) {
    // Runs from one below the table to one past its last number, so msgutil is tried from -1 to
    // 10. An empty entry and a number out of range both give null, and the lookup does not tell
    // them apart.
    for (int n = -1; n <= c.size; ++n) {
      bool expected = false;
      for (auto [lo, hi] : c.filled) expected = expected || (n >= lo && n <= hi);
      SCOPED_TRACE(std::string(c.module) + " " + std::to_string(n));
      EXPECT_EQ(VeskMessage::lookup(c.module, n) != nullptr, expected);
    }
  }
}

// Number 19 holds a text in msgbk, so each null here comes from the name alone: wrong case, a
// shortened name, a longer one, or no name.
TEST(VeskMessage, NamesCompareExactly) {
  EXPECT_EQ(VeskMessage::lookup("MSGBK", 19), nullptr);
  EXPECT_EQ(VeskMessage::lookup("msgb", 19), nullptr);
  EXPECT_EQ(VeskMessage::lookup("msgbkx", 19), nullptr);
  EXPECT_EQ(VeskMessage::lookup(nullptr, 19), nullptr);
  // Number 25 falls in the gap between 24 and 27. MessageText turns the null of lookup into an
  // empty string, so its result can be printed directly.
  EXPECT_STREQ(MessageText("msgbk", 25), "");
  EXPECT_STREQ(MessageText("msgbk", 19), "\r\nIndex file read.\r\n");
}

TEST(VeskMessage, InstancesShareTheTables) {
  // The program-wide catalogue is alive, so the tables are built.
  int base = VeskMessage::instances();
  ASSERT_GE(base, 1);
  // Kept as an address: comparing it later with EXPECT_EQ tests the pointer, not the characters,
  // and so would reveal a rebuilt table holding equal text.
  const char* before = VeskMessage::lookup("msgbk", 19);
  {
    auto second = std::make_unique<VeskMessage>();
    auto third = std::make_unique<VeskMessage>();
    auto fourth = std::make_unique<VeskMessage>();
    EXPECT_EQ(VeskMessage::instances(), base + 3);
    // Later constructions do not rebuild: the same storage is returned.
    EXPECT_EQ(VeskMessage::lookup("msgbk", 19), before);
    // Destroying two of the three must leave the tables standing, as the fourth and the
    // program-wide instance still count.
    second.reset();
    third.reset();
    EXPECT_STREQ(fourth->lookup("msgbk", 19), "\r\nIndex file read.\r\n");
  }
  EXPECT_EQ(VeskMessage::instances(), base);
  EXPECT_TRUE(VeskMessage::filled());
}

// The instance count is shared by the whole process, so emptying it here would break other tests;
// the child's changes never reach the parent. The loop stops with one instance counted, which
// shows that the tables outlive every destruction but the last: from a count of 3 it runs twice,
// then the separate call frees them. Results go to stderr because EXPECT_EXIT matches its pattern
// against that stream. Normal exit would run the program-wide destructors on a count already at
// zero, hence _Exit.
TEST(VeskMessage, LastDestructionFreesAndNextConstructionRebuilds) {
  // In a child process, end every live instance (the program-wide ones
  // included) through a stand-in; the child leaves without static destruction.
  EXPECT_EXIT(
      {
        alignas(VeskMessage) unsigned char storage[sizeof(VeskMessage)];
        auto* standIn = reinterpret_cast<VeskMessage*>(storage);
        for (int n = VeskMessage::instances(); n > 1; --n) standIn->~VeskMessage();
        bool keptBeforeLast = VeskMessage::filled() && VeskMessage::lookup("msgbk", 19) != nullptr;
        standIn->~VeskMessage();
        bool freed = !VeskMessage::filled() && VeskMessage::lookup("msgbk", 19) == nullptr &&
                     VeskMessage::instances() == 0;
        bool rebuilt;
        {
          VeskMessage again;
          rebuilt = VeskMessage::filled() &&
                    std::string(VeskMessage::lookup("msgbk", 19)) == "\r\nIndex file read.\r\n";
        }
        fprintf(stderr, "kept=%d freed=%d rebuilt=%d", keptBeforeLast, freed, rebuilt);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "kept=1 freed=1 rebuilt=1");
}

}  // namespace
