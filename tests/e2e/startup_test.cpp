// Start-up of the built program in scratch folders: the configuration file,
// the sector titles, the pauses and the exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kivo_run.h"

namespace {

// Each test runs the program in a temporary folder of its own and checks its exit status and the
// text it prints. The folder holds no configuration, one written from a list of values, or a
// minimal complete run, which decides how far start-up gets. Messages are looked for on standard
// output and the pause prompt on standard error, where counting it tells how often the program
// stopped for a key. Keys are given beforehand as standard input, so an empty string means that
// the input ends at once.
const char kPause[] = "\nTap a key to continue.  ESC to exit.";

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

KivoRun WithArgs(std::vector<std::string> args, std::string argv0) {
  KivoRun run;
  run.args = std::move(args);
  run.argv0 = std::move(argv0);
  return run;
}

// The keys are a std::string so that they can hold a zero byte. Tests that could hang at a pause
// pass a shorter timeout.
KivoRun WithKeys(std::string keys, int timeout_seconds = 60) {
  KivoRun run;
  run.keys = std::move(keys);
  run.timeout_seconds = timeout_seconds;
  return run;
}

class StartupTest : public testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir); }
  // The value at index i belongs to line i + 1 of the file, so v[6] is the value of Setting 7.
  void Config(const std::vector<std::string>& values) {
    WriteFile(dir, "kivo.cfg", ConfigText(values));
  }
  std::string dir;
};

TEST_F(StartupTest, ChoosesTheConfigurationFile) {
  struct Case {
    std::vector<std::string> args;
    std::string argv0;
    std::string name;
  };
  // The first argument wins and later ones are ignored; without one, the name is that of the
  // program less its folder and extension, so /opt/tools/runner.exe gives runner.cfg. None of
  // these files exists, so the error message reveals which name was chosen.
  const Case cases[] = {
      {{}, "", "kivo.cfg"},
      {{"other.cfg", "ignored"}, "", "other.cfg"},
      {{}, "/opt/tools/runner.exe", "runner.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivoResult r = RunKivo(dir, WithArgs(c.args, c.argv0));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Config file: " + c.name + "\nCannot open " + c.name +
                         " as the configuration file.\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(StartupTest, ConfigurationErrorsEndWithStatus1) {
  struct Case {
    const char* what;
    int line;  // 0: drop the last line
    std::string value;
    std::string message;
  };
  const Case cases[] = {
      {"fifteen lines", 0, "", "There were 1 errors in reading the configuration file.\n"},
      {"year one over its width", 2, "20011",
       "Config line too long: Setting 2;20011\n\n"
       "There were 1 errors in reading the configuration file.\n"},
      {"line over 239 characters", 7, std::string(240, 'f'),
       "There were 1 errors in reading the configuration file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> v = DefaultConfigValues();
    if (c.line == 0) {
      v.pop_back();
    } else {
      v[static_cast<size_t>(c.line - 1)] = c.value;
    }
    Config(v);
    KivoResult r = RunKivo(dir);
    EXPECT_EQ(r.status, 1);
    // Only the end is compared, as the output before it differs by case; an overlong line, for
    // one, is echoed first.
    EXPECT_TRUE(r.out.ends_with(c.message)) << r.out;
  }
}

TEST_F(StartupTest, LongLineIsReportedNotSplit) {
  std::vector<std::string> v = DefaultConfigValues();
  // With "Setting 7;" before it the line has 250 characters, beyond the limit of 239.
  v[6] = std::string(240, 'f');
  Config(v);
  KivoResult r = RunKivo(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Count(r.out, "Config line too long: Setting 7;fff"), 1u);
  EXPECT_EQ(Count(r.out, "Config line"), 1u);  // the rest is not read as a line of its own
}

TEST_F(StartupTest, OptimisationWithStochasticSimulation) {
  std::vector<std::string> v = DefaultConfigValues();
  // Each value passes on its own line; it is the combination that is refused, so the expected
  // output has no count of line errors.
  v[12] = "opt.spc";
  v[13] = "5";
  v[15] = "y";
  Config(v);
  KivoResult r = RunKivo(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Config file: kivo.cfg\n"
            "You cannot have both optimization and stochastic simulation.\n"
            "Fix .cfg file.\n");
}

TEST_F(StartupTest, MissingSectorTitles) {
  WriteMinimalRun(dir);
  // This must follow WriteMinimalRun, so that the titles are the only thing the run lacks.
  RemoveTree(dir + "/sectors.ttl");
  KivoResult r = RunKivo(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Cannot open sectors.ttl file.\n")) << r.out;
}

TEST_F(StartupTest, IllegalOutfixCodeIsReplacedWithOnePause) {
  WriteMinimalRun(dir);
  // Two of the four codes, x and q, are illegal, which shows that the program pauses once for all
  // bad codes and not once for each.
  WriteFile(dir, "sectors.ttl",
            "Agriculture      e\nMining           x\nServices         q\nTrade            d\n");
  // At the end of standard input the pause goes on as after a key.
  KivoResult r = RunKivo(dir, WithKeys("", 20));
  EXPECT_FALSE(r.timed_out);
  EXPECT_NE(r.out.find("Illegal outfix code x in sector 2 replaced by e.\n"
                       "Illegal outfix code q in sector 3 replaced by e.\n"),
            std::string::npos)
      << r.out;
  // One pause for the codes, one at the end of the run.
  EXPECT_EQ(Count(r.err, kPause), 2u) << r.err;

  KivoResult esc = RunKivo(dir, WithKeys("\x1b"));
  EXPECT_EQ(esc.status, 1);
  // Without the time line, ESC must have ended the run at the first pause and not at the one that
  // closes a complete run.
  EXPECT_EQ(Count(esc.out, "Total execution time"), 0u);
}

TEST_F(StartupTest, PauseAtEndOfInputGoesOnAndEscEnds) {
  std::vector<std::string> v = DefaultConfigValues();
  std::string text = ConfigText(v);
  // Both strings have ten characters, so only the separator changes and the value 2003 stays in
  // place.
  text.replace(text.find("Setting 3;"), 10, "Setting 3 ");  // no ';' on line 3
  WriteFile(dir, "kivo.cfg", text);

  KivoResult eof = RunKivo(dir, WithKeys("", 20));
  EXPECT_FALSE(eof.timed_out);
  EXPECT_EQ(eof.status, 1);
  EXPECT_EQ(eof.out,
            "Config file: kivo.cfg\n"
            "Config line missing ;: Setting 3 2003\n\n"
            "There were 1 errors in reading the configuration file.\n");
  EXPECT_EQ(eof.err, kPause);

  KivoResult esc = RunKivo(dir, WithKeys("\x1b"));
  EXPECT_EQ(esc.status, 1);
  EXPECT_EQ(Count(esc.out, "There were"), 0u);  // ended at the pause

  // An extended key (0 and its scan code) is one key: the run goes on.
  KivoResult arrow = RunKivo(dir, WithKeys(std::string("\0H\x1b", 3)));
  // The length 3 is given because a plain literal would end at its leading zero byte and send no
  // keys at all.
  EXPECT_EQ(Count(arrow.out, "There were 1 errors"), 1u);
}

TEST_F(StartupTest, CompletedRunReportsTimeAndExits0) {
  WriteMinimalRun(dir);
  KivoResult r = RunKivo(dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The time taken varies from run to run, so the output is checked at its start and its end only.
  EXPECT_TRUE(r.out.starts_with("Config file: kivo.cfg\n")) << r.out;
  // The declared matrices AM and FM report their unloading after the time.
  EXPECT_TRUE(
      r.out.ends_with(" seconds\n"
                      " Unload called.  seq = 34  matcount=35\n"
                      " Unload called.  seq = 33  matcount=35\n"))
      << r.out;
  EXPECT_EQ(Count(r.out, "Total execution time: "), 1u);
}

}  // namespace
