/*
 * Checks that a scripted console hands out its keys in order, then -1, and records screen actions
 * and printed text in one string.
 */
#include "driver/console.h"

#include <gtest/gtest.h>

TEST(ScriptedConsole, ScriptsKeysAndRecordsOutput) {
  ScopedConsole scoped("a\x1b");
  EXPECT_EQ(TheConsole().ReadKey(), 'a');
  EXPECT_EQ(TheConsole().ReadKey(), 27);
  EXPECT_EQ(TheConsole().ReadKey(), -1);
  TheConsole().ClearScreen();
  ConsolePrintf("x=%d", 3);
  TheConsole().MoveCursor(3, 1);
  TheConsole().ClearToEol();
  EXPECT_EQ(scoped.console.output, "<cls>x=3<at 3,1><eol>");
}
