// Expressions inside whole runs, through `kivo CONFIG --eval TEXT`: start-up
// as for a run, then the expression for the run's last year.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/model_fixture.h"
#include "support/kivo_run.h"

namespace {

using model_e2e::ModelFolder;

struct EvalRun {
  int status;
  std::string out;
  std::string err;
};

EvalRun RunEval(ModelFolder& m, const std::string& text, const std::string& keys,
                const std::vector<std::string>& more = {}) {
  KivoRun run;
  run.args = {"run.cfg", "--eval", text};
  run.args.insert(run.args.end(), more.begin(), more.end());
  run.keys = keys;
  run.timeout_seconds = 30;
  KivoResult k = RunKivo(m.dir, run);
  EXPECT_FALSE(k.timed_out) << "the run waited";
  return {k.status, k.out, k.err};
}

// The value lines of a run: the part of standard output after start-up.
std::string Values(const std::string& out) {
  size_t at = out.find("1995 ");
  return at == std::string::npos ? "" : out.substr(at);
}

std::string Constant(const std::string& value) {
  std::string s;
  for (int y = 1995; y <= 2003; ++y) s += std::to_string(y) + " " + value + "\n";
  return s;
}

TEST(ExpressionRun, SeriesFromTheBankAndTheVamFile) {
  ModelFolder m;
  m.Write();
  EvalRun r = RunEval(m, "gdp*2 + @pct(timet)", "");
  EXPECT_EQ(r.status, 0);
  std::string want = "1995 missing\n";
  for (int y = 1996; y <= 2003; ++y) {
    char line[64];
    std::snprintf(line, sizeof line, "%d %.9g\n", y,
                  static_cast<float>(3000 + static_cast<float>(100.0 / (y - 1))));
    want += line;
  }
  EXPECT_EQ(Values(r.out), want);
  // out1 from the VAM file, which starts in 1998.
  r = RunEval(m, "out1", "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Values(r.out).substr(0, 39), "1995 missing\n1996 missing\n1997 missing\n");
}

TEST(ExpressionRun, UnknownNameAnsweredAtTheKeyPrompt) {
  ModelFolder m;
  m.Write();
  struct Case {
    const char* what;
    std::string keys;
    int status;
    std::string values;
  };
  const Case cases[] = {
      {"escape ends the expression", "\x1b", 1, ""},
      // The values are printed, but the status says a name was passed over.
      {"another key passes over the name", "k", 1, Constant("1501")},
      {"so does the end of input", "", 1, Constant("1501")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EvalRun r = RunEval(m, "gdp + nosuch + 1", c.keys);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Values(r.out), c.values);
    EXPECT_NE(r.err.find("nosuch can't be found.\n\r\r\nTap a key to continue.  ESC to exit."),
              std::string::npos);
  }
}

TEST(ExpressionRun, ContinuationLinesComeFromStandardInput) {
  ModelFolder m;
  m.Write();
  struct Case {
    const char* text;
    std::string keys;
    int status;
    std::string values;
  };
  const Case cases[] = {
      {"gdp +", "1\r", 0, Constant("1501")},
      {"gdp *", "2 -\n3\n", 0, Constant("2997")},  // line feeds end lines too
      {"", "gdp\r", 0, Constant("1500")},
      {"gdp +", "", 0, Constant("1500")},  // at the end of input the expression ends
      {"gdp +",
       "12\b3\x1b"
       "4",
       0, Constant("1504")},
      {"gdp *", "\x03", 0, ""},  // the interrupt key ends the run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EvalRun r = RunEval(m, c.text, c.keys);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Values(r.out), c.values);
  }
}

// Without a macro bank a series is the year being solved alone.
TEST(ExpressionRun, WithoutAMacroBankTheSeriesIsTheYearSolved) {
  std::string dir = MakeTempDir();
  WriteMinimalRun(dir);
  KivoRun run;
  run.args = {"kivo.cfg", "--eval", "out1 + 2*3"};
  KivoResult k = RunKivo(dir, run);
  EXPECT_EQ(k.status, 0);
  ASSERT_NE(k.out.find("2003 "), std::string::npos) << k.out;
  EXPECT_EQ(k.out.substr(k.out.find("2003 ")), "2003 6\n");
  RemoveTree(dir);
}

// @rand draws from the system generator: from state 1, or from the run's --seed.
TEST(ExpressionRun, RandFollowsTheSystemGenerator) {
  ModelFolder m;
  m.Write();
  for (uint32_t seed : {1u, 7u}) {
    SCOPED_TRACE(seed);
    std::string want;
    uint32_t state = seed;
    for (int y = 1995; y <= 2003; ++y) {
      state = state * 22695477u + 1u;
      char line[64];
      std::snprintf(line, sizeof line, "%d %.9g\n", y,
                    static_cast<float>((state >> 16) & 0x7fff) / 32768.0f);
      want += line;
    }
    std::vector<std::string> more;
    if (seed != 1) more = {"--seed", std::to_string(seed)};
    EvalRun r = RunEval(m, "@rand()", "", more);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Values(r.out), want);
  }
}

}  // namespace
