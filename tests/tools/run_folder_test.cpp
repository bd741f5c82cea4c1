#include "run_folder.h"

#include <gtest/gtest.h>

#include "replicate.h"
#include "support/temp_dir.h"

TEST(RunFolder, ReplicationFolderNames) {
  struct Case {
    const char* name;
    long k;
  } cases[] = {{"rep-0001", 1},  {"rep-0200", 200}, {"rep-12345", 12345}, {"rep-001", 0},
               {"rep-00001", 0}, {"rep-0000", 0},   {"rep-12a4", 0},      {"run-0001", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplicationNumber(c.name), c.k);
    if (c.k > 0) {
      EXPECT_EQ(ReplicationFolderName(c.k), c.name);
    }
  }
}

TEST(RunFolder, ShellQuoteKeepsEveryArgumentWhole) {
  struct Case {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"/work/run-1/kivo.cfg", "/work/run-1/kivo.cfg"},
      {"", "''"},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"$HOME;rm -rf x", "'$HOME;rm -rf x'"},
      {"`x`\n*", "'`x`\n*'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.text), c.quoted);
}

class RunConfigTextTest : public TempDirTest {};

TEST_F(RunConfigTextTest, DrawsOnlyWithRunsAndLowerCaseY) {
  struct Case {
    const char* runs;
    const char* draw;
    bool draws;
  } cases[] = {{"1", "y", true},    {"2.9", "yes", true}, {"-1", "y", true}, {"0", "y", false},
               {"0.5", "y", false}, {"1", "Y", false},    {"1", "n", false}, {"1", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.runs) + " " + c.draw);
    std::string text;
    for (int line = 1; line <= 16; ++line) {
      const char* value = line == 14 ? c.runs : line == 16 ? c.draw : line == 9 ? "model" : "x";
      text += "label " + std::to_string(line) + ";  " + value + "  \r\n";
    }
    Write("kivo.cfg", text);
    RunConfigText config;
    std::string err;
    ASSERT_TRUE(ReadRunConfigText("kivo.cfg", &config, &err)) << err;
    EXPECT_EQ(config.drawsCoefficients(), c.draws);
    EXPECT_EQ(config.vamFile(), "model.vam");
  }
  Write("short.cfg", "a;1\nb;2\n");
  RunConfigText config;
  std::string err;
  EXPECT_FALSE(ReadRunConfigText("short.cfg", &config, &err));
  EXPECT_EQ(err, "short.cfg:3:1: the configuration ends here; it needs sixteen lines");
}
