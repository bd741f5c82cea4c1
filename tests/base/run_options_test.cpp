/*
 * Checks how ParseRunOptions reads the words after the program name and the configuration file,
 * and the exact message for a bad one. Parse builds an argv from strings and starts the scan at
 * index 2. On success the options are filled in; on failure the call returns false and error holds
 * the text.
 */
#include "base/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(std::vector<std::string> args, RunOptions* options, std::string* error) {
  std::vector<char*> argv;
  // The pointers lead into args, which is taken by value and so lives until the call has returned.
  for (auto& a : args) argv.push_back(a.data());
  return ParseRunOptions(static_cast<int>(argv.size()), argv.data(), 2, options, error);
}

TEST(RunOptionsTest, OptionsAfterTheConfigurationFile) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"kivo", "kivo.cfg", "--check", "--fix-log", "fixes.csv", "--seed", "42",
                     "--no-backup", "--verify", "--strict", "--lenient", "--out", "runs/a"},
                    &o, &error))
      << error;
  EXPECT_TRUE(o.check && o.strict && o.noBackup && o.verify && o.seedGiven && o.lenient);
  EXPECT_EQ(o.fixLog, "fixes.csv");
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.outDir, "runs/a");

  // A fresh object shows the defaults: with no option words these flags stay off and the log name
  // stays empty.
  RunOptions plain;
  EXPECT_TRUE(Parse({"kivo", "kivo.cfg"}, &plain, &error));
  EXPECT_FALSE(plain.check || plain.strict || plain.seedGiven || !plain.fixLog.empty() ||
               plain.lenient);
}

TEST(RunOptionsTest, OtherWordsAreIgnored) {
  RunOptions o;
  std::string error;
  // Words without a leading dash are passed over, so a bare check does not switch the option on.
  EXPECT_TRUE(Parse({"kivo", "k.cfg", "ignored", "check"}, &o, &error));
  EXPECT_FALSE(o.check);
}

TEST(RunOptionsTest, BadOptionsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // A word with a leading dash is refused if unknown, even with a single dash and after an ignored
  // word. The word after --seed is taken as its value, so -3 is reported as a bad seed and not as
  // an unknown option. The largest seed is 2^32 - 1, which makes 4294967296 the first one refused.
  const Case cases[] = {
      {{"kivo", "k.cfg", "--fix-log"}, "Option --fix-log needs a value."},
      {{"kivo", "k.cfg", "--out"}, "Option --out needs a value."},
      {{"kivo", "k.cfg", "--out", ""}, "--out needs the name of a folder."},
      {{"kivo", "k.cfg", "--chek"},
       "--chek is not an option of kivo; nothing was run or written. kivo --help lists the "
       "options."},
      {{"kivo", "k.cfg", "ignored", "-check"},
       "-check is not an option of kivo; nothing was run or written. kivo --help lists the "
       "options."},
      {{"kivo", "k.cfg", "--seed", "-3"},
       "--seed -3: the seed is a whole number from 0 to 4294967295."},
      {{"kivo", "k.cfg", "--seed", "4294967296"},
       "--seed 4294967296: the seed is a whole number from 0 to 4294967295."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &o, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
