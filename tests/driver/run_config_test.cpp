/*
 * Runs the configuration and sector-title readers on small files in a temporary folder and checks
 * their results, the text they print and the program-wide settings they leave. Most configuration
 * tests start from sixteen good values, change a few, write the file and call the reader.
 * Configurations that end the program run in a child process through EXPECT_EXIT. The settings are
 * globals that outlast a test, so a test calls the reader before it looks at them.
 */
#include "driver/run_config.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/run_settings.h"
#include "support/temp_dir.h"

namespace {

using testing::ExitedWithCode;

// Each test works in a fresh temporary folder of its own.
class RunConfigTest : public TempDirTest {
 protected:
  // A configuration file of the given values, one "label;value" line each.
  static void WriteConfig(const std::vector<std::string>& values) {
    // The labels count from 1, so element i is setting i + 1; the messages expected below quote
    // them, as in "Setting 2;20011". Setting ConfigFileName here means a test can call ReadConfig
    // straight afterwards.
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
      text += "Setting " + std::to_string(i + 1) + ";" + values[i] + "\n";
    Write("run.cfg", text);
    ConfigFileName = "run.cfg";
  }
  static std::vector<std::string> GoodValues() {
    return {"A test run", "2001",  "2010",  "2005", "0",    "y", "fixes", "none",
            "model",      "macro", "32000", "25",   "none", "0", "n",     "n"};
  }
};

TEST_F(RunConfigTest, ReadsOneLine) {
  struct Case {
    std::string text;
    int width;
    int result;
    std::string value;
    std::string printed;
  };
  // 241 characters with the newline. The value has 238 and would fit a width of 240, so this row
  // fails for the length of the line and not of the value.
  const std::string long_line = "x;" + std::string(238, 'v') + "\n";
  // Spaces after the semicolon are dropped and short values are padded: "  abc" at width 5 gives
  // "abc  ". A tab is not dropped but counts as a character, so "\t2001" is five characters and
  // too long for 4. Later semicolons belong to the value, and a missing final newline does no
  // harm. At the end of the file the result is -1 with nothing printed.
  const Case cases[] = {
      {"Title;  abc\n", 5, 0, "abc  ", ""},
      {"Year;2001\n", 4, 0, "2001", ""},
      {"Year;20011\n", 4, -1, "2001", "Config line too long: Year;20011\n\n"},
      {"Name;a b ;c\r\n", 6, 0, "a b ;c", ""},
      {"Empty;\n", 3, 0, "   ", ""},
      {"Tab; \tab\n", 4, 0, "\tab ", ""},
      {"Tab;\t2001\n", 4, -1, "", "Config line too long: Tab;\t2001\n\n"},
      {"Last;12", 4, 0, "12  ", ""},
      {long_line, 240, -1, std::string(240, ' '), "Config line too long: " + long_line + "\n"},
      {"", 4, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("line", c.text);
    FILE* f = std::fopen("line", "r");
    std::string value;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadConfigLine(f, &value, c.width), c.result);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    // After a failure the value is not compared, so the `value` entries of the failing rows bind
    // nobody.
    if (c.result == 0) {
      EXPECT_EQ(value, c.value);
    }
    std::fclose(f);
  }
}

// The pause takes a key from the console, so one is scripted. The bad line must be used up as
// well, or the second read would meet it again instead of "next;1".
TEST_F(RunConfigTest, LineWithoutSemicolonPausesAndFails) {
  Write("line", "no value here\nnext;1\n");
  FILE* f = std::fopen("line", "r");
  ScopedConsole scoped("k");
  std::string value;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadConfigLine(f, &value, 4), -1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Config line missing ;: no value here\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nTap a key to continue.  ESC to exit.");
  // Exactly one key was taken.
  EXPECT_EQ(scoped.console.next, 1u);
  EXPECT_EQ(ReadConfigLine(f, &value, 4), 0);  // the next line is the next setting
  EXPECT_EQ(value, "1   ");
  std::fclose(f);
}

TEST_F(RunConfigTest, ConvertsEverySetting) {
  std::vector<std::string> v = GoodValues();
  v[4] = "12ab";
  v[5] = "n";
  v[6] = "fix bank  ";
  v[12] = "opt.spc";
  v[13] = "";
  v[14] = "Y";
  WriteConfig(v);
  ASSERT_EQ(ReadConfig(), 0);
  // The title keeps its padding, 10 characters and 66 spaces to a width of 76, unlike the file
  // names below.
  EXPECT_EQ(RunTitle, "A test run" + std::string(66, ' '));
  EXPECT_EQ(FirstYear, 2001);
  EXPECT_EQ(LastYear, 2010);
  EXPECT_EQ(ForecastYear, 2005);
  EXPECT_EQ(ConfigLine5, 12);
  EXPECT_EQ(UseData, 'n');
  EXPECT_EQ(FixBankName, "fix bank");
  EXPECT_EQ(MacroFixBankName, "none");
  EXPECT_EQ(VamFileName, "model.vam");
  EXPECT_EQ(MacroBankName, "macro");
  EXPECT_EQ(ConfigLine11, 32000);
  EXPECT_EQ(ConfigLine12, 25);
  EXPECT_EQ(OptimizeSpecName, "opt.spc");
  EXPECT_EQ(Optimize, 'y');
  EXPECT_EQ(StochasticRuns, 0);
  EXPECT_EQ(DrawFlag1, 0);  // only lower-case 'y' is yes
  EXPECT_EQ(DrawCoefficients, 0);
}

TEST_F(RunConfigTest, EdgeValues) {
  struct Case {
    int line;
    std::string value;
    std::string vam;
    char optimize;
    int16_t runs;
  };
  const Case cases[] = {
      {9, "model.dat", "model.dat", 'n', 0}, {9, "", ".vam", 'n', 0},
      {13, "", "model.vam", 'n', 0},         {13, "none", "model.vam", 'n', 0},
      {14, "2.9", "model.vam", 'n', 2},      {14, "1e+9", "model.vam", 'n', 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> v = GoodValues();
    v[static_cast<size_t>(c.line - 1)] = c.value;
    // With both draw flags off the number of runs would be set to 0, and the last two rows could
    // not show how it is converted.
    v[15] = "y";
    WriteConfig(v);
    ASSERT_EQ(ReadConfig(), 0);
    EXPECT_EQ(VamFileName, c.vam);
    EXPECT_EQ(Optimize, c.optimize);
    EXPECT_EQ(StochasticRuns, c.runs);
  }
}

TEST_F(RunConfigTest, StochasticRunsWithoutDrawFlagsAllowOptimisation) {
  std::vector<std::string> v = GoodValues();
  v[12] = "opt.spc";
  v[13] = "2.9";
  WriteConfig(v);
  ASSERT_EQ(ReadConfig(), 0);
  EXPECT_EQ(StochasticRuns, 0);
  EXPECT_EQ(Optimize, 'y');
}

TEST_F(RunConfigTest, MissingFileFails) {
  ConfigFileName = "absent.cfg";
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadConfig(), -1);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Cannot open absent.cfg as the configuration file.\n");
}

// ReadConfig's result and what it printed, run as an unprivileged user when
// the tests run as root (root opens a read-only file for update). The child
// drops to nobody and reports through its exit status and a file.
int ReadConfigUnprivileged(std::string* printed) {
  // An ordinary user needs no child: the call is made here and its output captured directly.
  if (geteuid() != 0) {
    testing::internal::CaptureStdout();
    int result = ReadConfig();
    std::fflush(stdout);
    *printed = testing::internal::GetCapturedStdout();
    return result;
  }
  const uid_t nobody = 65534;
  // Text still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Mode "w" empties the file, so a second call in the same folder returns just its own text.
    FILE* out = std::freopen("printed.txt", "w", stdout);
    // Groups and group id go before the user id, because after setuid the process no longer has
    // the right to change them. The last test makes sure root is really gone.
    if (out == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
        setuid(nobody) != 0 || geteuid() == 0) {
      _exit(3);
    }
    int result = ReadConfig();
    std::fflush(stdout);
    // An exit status cannot carry -1, so 0 stays 0, -1 becomes 1 and other results become 2. _exit
    // leaves the parent's copied buffers and test state alone, hence the flush before it.
    _exit(result == 0 ? 0 : result == -1 ? 1 : 2);
  }
  int status = 0;
  // -99 means the child could not be started or did not exit normally.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -99;
  std::ifstream in("printed.txt");
  printed->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  int code = WEXITSTATUS(status);
  // Turns the status back into ReadConfig's result: 1 gives -1. The others stay apart from real
  // results: 2 gives -102, and 3, a failed change of user, gives -103.
  return code == 0 ? 0 : code == 1 ? -1 : -100 - code;
}

// The same file read once writable and once read-only by a user who is not
// its owner: only the read-only one counts as missing.
TEST_F(RunConfigTest, ReadOnlyFileCountsAsMissing) {
  WriteConfig(GoodValues());
  if (geteuid() == 0) {
    // The folder is root's and mkdtemp's 0700; nobody must be able to write
    // the printed text into it and to open the file for update.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod("run.cfg", 0666), 0);
    std::string printed;
    EXPECT_EQ(ReadConfigUnprivileged(&printed), 0) << printed;
  }
  ASSERT_EQ(chmod("run.cfg", 0444), 0);
  std::string printed;
  EXPECT_EQ(ReadConfigUnprivileged(&printed), -1);
  EXPECT_EQ(printed, "Cannot open run.cfg as the configuration file.\n");
}

TEST_F(RunConfigTest, FatalConfigurations) {
  std::vector<std::string> fifteen = GoodValues();
  fifteen.pop_back();
  WriteConfig(fifteen);
  EXPECT_EXIT(ReadConfig(), ExitedWithCode(1), "");

  std::vector<std::string> both = GoodValues();
  both[12] = "opt.spc";
  both[13] = "3";
  both[14] = "y";
  WriteConfig(both);
  EXPECT_EXIT(ReadConfig(), ExitedWithCode(1), "");
}

TEST_F(RunConfigTest, FatalMessagesGoToStandardOutput) {
  struct Case {
    std::vector<std::string> values;
    std::string message;
  };
  std::vector<std::string> fifteen = GoodValues();
  fifteen.pop_back();
  // Two values that are too long, a five-digit year and a name of 61 characters. The expected
  // count of 2 shows that reading goes on after the first error.
  std::vector<std::string> two_long = GoodValues();
  two_long[1] = "20011";
  two_long[6] = std::string(61, 'f');
  std::vector<std::string> both = GoodValues();
  both[12] = "opt.spc";
  both[13] = "3";
  both[15] = "y";
  const Case cases[] = {
      {fifteen, "There were 1 errors in reading the configuration file\\.\n$"},
      {two_long, "Config line too long: Setting 2;20011\n\n.*There were 2 errors"},
      {both,
       "^You cannot have both optimization and stochastic simulation\\.\nFix \\.cfg file\\.\n$"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.values);
    // The redirection happens in the child alone; it lets EXPECT_EXIT, which looks at standard
    // error, see what went to standard output.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          ReadConfig();
        },
        ExitedWithCode(1), c.message);
  }
}

TEST_F(RunConfigTest, SectorTitles) {
  std::string text;
  const char codes[] = "edieXd";
  // The text before the code is 17 characters long, so the code stands in column 18.
  for (int i = 0; i < 6; ++i) text += "Sector title     " + std::string(1, codes[i]) + " rest\n";
  // This line ends before column 18, so its code is read as a blank and replaced by e as sector 7.
  text += "short\n";
  text += "Long title       d" + std::string(300, 'x') + "\n";  // one sector, not two
  Write("sectors.ttl", text);
  ScopedConsole scoped("k");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadSectorTitles(), 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Illegal outfix code X in sector 5 replaced by e.\n"
            "Illegal outfix code   in sector 7 replaced by e.\n");
  // Two codes were illegal but there is one pause, which is why one scripted key is enough.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nTap a key to continue.  ESC to exit.");
  // Element 0 belongs to no sector, so the comparison starts at 1. The fifth and seventh letters
  // are the replacements.
  EXPECT_EQ(std::string(OutfixCodes.begin() + 1, OutfixCodes.end()), "edieeded");
}

TEST_F(RunConfigTest, AtMost500Sectors) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += std::string(17, '.') + (i < 500 ? "d" : "X") + "\n";
  Write("sectors.ttl", text);
  ScopedConsole scoped("");
  ASSERT_EQ(ReadSectorTitles(), 0);
  // 500 sectors and the unused element 0.
  EXPECT_EQ(OutfixCodes.size(), 501u);
  EXPECT_EQ(OutfixCodes[500], 'd');
  EXPECT_EQ(scoped.console.next, 0u);  // no illegal code was read, no pause
}

TEST_F(RunConfigTest, MissingSectorTitlesEnd) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        ReadSectorTitles();
      },
      ExitedWithCode(1), "^Cannot open sectors\\.ttl file\\.\n$");
}

}  // namespace
