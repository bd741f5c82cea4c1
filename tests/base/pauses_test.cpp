/*
 * Checks the pauses that wait for a key, the out-of-memory exit, the guarded logarithm and root
 * that warn and then pause, and a few small helpers. Keys come from a ScopedConsole that hands out
 * its string in order, with next counting the characters taken. Prompts go to standard error and
 * warnings to standard output, so the two are captured apart. Paths that end the process run in a
 * death test, which checks exit status and text.
 */
#include "base/pauses.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "base/console.h"
#include "base/support.h"

namespace {

using testing::ExitedWithCode;

const char kPrompt[] = "\nTap a key to continue.  ESC to exit.";

TEST(PauseOrQuit, AnyKeyButEscReturns) {
  struct Case {
    std::string keys;
    size_t consumed;
  };
  // An extended key (0 and its scan code) is one key.
  const Case cases[] = {{"ab", 1}, {"\r", 1}, {"", 0}, {std::string("\0Hx", 3), 2}};
  // With an empty script the key read gives -1, which is not ESC, so the pause returns with 0
  // characters taken. The explicit length 3 keeps the leading zero byte in the last case; x is
  // left unread there.
  for (const Case& c : cases) {
    ScopedConsole scoped(c.keys);
    testing::internal::CaptureStderr();
    PauseOrQuit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kPrompt);
    EXPECT_EQ(scoped.console.next, c.consumed);
  }
}

TEST(PauseOrQuitDeathTest, EscEndsWithStatus1) {
  EXPECT_EXIT(
      {
        ScopedConsole scoped("\x1b");
        PauseOrQuit();
      },
      ExitedWithCode(1), "Tap a key to continue\\.  ESC to exit\\.");
}

// The n is the key that ends the pause, not an answer: only the prompt is printed.
TEST(PauseOrSave, KeyOtherThanEscReturnsWithoutQuestion) {
  ScopedConsole scoped("n");
  testing::internal::CaptureStderr();
  PauseOrSave();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kPrompt);
}

TEST(PauseOrSaveDeathTest, EscAsksThenEndsWhateverTheAnswer) {
  // The last script has no answer after ESC, so running out of input at the question must also end
  // with status 1.
  for (const char* keys : {"\x1by", "\x1bY", "\x1b"}) {
    SCOPED_TRACE(keys);
    EXPECT_EXIT(
        {
          ScopedConsole scoped(keys);
          PauseOrSave();
        },
        ExitedWithCode(1), "ESC to exit\\.\nWould you like to save vector and macro data\\?$");
  }
}

TEST(OutOfMemoryDeathTest, ReportsOnStandardOutputAndEnds) {
  // Standard output is sent into the captured standard error of the child.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        OutOfMemory("loadRow");
      },
      ExitedWithCode(1), "^Out of memory at loadRow\\.\n$");
  // An empty place name drops the word "at" as well.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        OutOfMemory("");
      },
      ExitedWithCode(1), "^Out of memory\\.\n$");
}

TEST(Safe, GuardedLogAndRoot) {
  ScopedConsole scoped("xxx");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FLOAT_EQ(safelog(std::exp(2.0f)), 2.0f);
  // The value is the logarithm of 0.01, returned in place of minus infinity.
  EXPECT_NEAR(safelog(0.0f), -4.60517f, 1e-5);
  EXPECT_FLOAT_EQ(safesqrt(4.0f), 2.0f);
  // A root this small still comes back exact, though it is warned about; a negative argument gives
  // 0.
  EXPECT_FLOAT_EQ(safesqrt(1.0e-7f), std::sqrt(1.0e-7f));
  EXPECT_EQ(safesqrt(-4.0f), 0.0f);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "Bad value sent to safelog():     0.000\r\n"
            "Bad value sent to safesqrt():     0.000\r\n"
            "Bad value sent to safesqrt():    -4.000\r\n");
  // The pauses come from safelog(0), safesqrt(1e-7) and safesqrt(-4); the two ordinary arguments
  // take no key.
  EXPECT_EQ(scoped.console.next, 3u);  // one pause each
}

TEST(SafeDeathTest, EscAtTheWarningPauseEnds) {
  EXPECT_EXIT(
      {
        ScopedConsole scoped("\x1bn");
        safelog(-1.0f);
      },
      ExitedWithCode(1), "Would you like to save");
}

TEST(Support, TrivialHelpers) {
  EXPECT_EQ(MaxShort(3, -4), 3);
  EXPECT_EQ(MaxShort(-5, -4), -4);
  EXPECT_EQ(TextToInt("  -42x"), -42);
  EXPECT_EQ(TextToInt("+7"), 7);
  EXPECT_EQ(TextToInt("abc"), 0);
  // A number too large for int is held at the largest int.
  EXPECT_EQ(TextToInt("99999999999"), 2147483647);
  FILE* f = std::tmpfile();
  // WriteText returns its stream, so calls nest; the inner one runs first and puts ab before cd.
  EXPECT_EQ(WriteText(WriteText(f, "ab"), "cd"), f);
  std::rewind(f);
  char buf[8] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "abcd");
  std::fclose(f);
}

}  // namespace
