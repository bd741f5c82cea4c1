#include "base/run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(std::vector<std::string> args, RunOptions* options, std::string* error,
           std::vector<std::string>* warnings = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::vector<std::string> ignored;
  return ParseRunOptions(static_cast<int>(argv.size()), argv.data(), 2, options, error,
                         warnings ? warnings : &ignored);
}

TEST(RunOptionsTest, OptionsAfterTheConfigurationFile) {
  RunOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"kivo", "kivo.cfg", "--check", "--fix-log", "fixes.csv", "--seed", "42",
                     "--no-backup", "--verify", "--strict"},
                    &o, &error))
      << error;
  EXPECT_TRUE(o.check && o.strict && o.noBackup && o.verify && o.seedGiven);
  EXPECT_EQ(o.fixLog, "fixes.csv");
  EXPECT_EQ(o.seed, 42u);

  RunOptions plain;
  EXPECT_TRUE(Parse({"kivo", "kivo.cfg"}, &plain, &error));
  EXPECT_FALSE(plain.check || plain.strict || plain.seedGiven || !plain.fixLog.empty());
}

TEST(RunOptionsTest, OtherArgumentsAreIgnoredAndMisspeltOptionsSaid) {
  RunOptions o;
  std::string error;
  std::vector<std::string> warnings;
  EXPECT_TRUE(Parse({"kivo", "k.cfg", "ignored", "--chek", "-check"}, &o, &error, &warnings));
  EXPECT_FALSE(o.check);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "--chek is not an option of kivo and is ignored; kivo --help lists the options.");
  EXPECT_EQ(warnings[1],
            "-check is not an option of kivo and is ignored; kivo --help lists the options.");
}

TEST(RunOptionsTest, BadOptionsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"kivo", "k.cfg", "--fix-log"}, "Option --fix-log needs a value."},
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
