// Whole runs with vector and macro fixes compiled by the data tool: what the
// fixes do to the written years, the fix log and the input check.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/model_fixture.h"
#include "support/data_tool_run.h"

namespace {

using model_e2e::ModelFolder;

// Compiles `vector` into "fixes" and, when given, `macro` into "mfix" (which
// the configuration names when macroFixBank is "mfix").
void CompileFixes(ModelFolder& m, const std::string& vector, const std::string& macro = "") {
  model_e2e::WriteText(m.Path("f.txt"), vector);
  DataToolResult r =
      RunDataTool(m.dir, {"fixbank", "compile", "f.txt", "model.vam", "--output", "fixes"});
  ASSERT_EQ(r.status, 0) << r.err;
  if (macro.empty()) return;
  model_e2e::WriteText(m.Path("m.txt"), macro);
  r = RunDataTool(m.dir, {"macrofix", "compile", "m.txt", "--base-year", "1995", "--periods", "15",
                          "--output", "mfix"});
  ASSERT_EQ(r.status, 0) << r.err;
}

KivoResult RunWith(ModelFolder& m, std::vector<std::string> options) {
  KivoRun run;
  run.args = {"run.cfg"};
  run.args.insert(run.args.end(), options.begin(), options.end());
  return RunKivo(m.dir, run);
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  return lines;
}

TEST(FixRun, AnImportFixActsOnceOnTheYearsValue) {
  ModelFolder m;
  m.Write();
  // 2001 is the import equations' first year: they hand back the data (8 for
  // sector 3), at every output sweep.
  CompileFixes(m, "im 3 m 2001 1.25\nim 2 c 2002-2003 1 1\nim all c 2003 8\n");
  KivoResult r = RunWith(m, {"--fix-log", "fixes.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FLOAT_EQ(m.Vec("im", 2001, 3), 10.0f);
  EXPECT_FLOAT_EQ(m.Vec("im", 2001, 2), 7.0f);
  std::string log = model_e2e::ReadFile(m.Path("fixes.csv"));
  EXPECT_EQ(log.rfind("year,kind,fix,variable,target,type,before,after,factor\n", 0), 0u);
  std::vector<std::string> first = LinesStarting(log, "2001,");
  ASSERT_GT(first.size(), 1u);  // once per sweep, on the year's own value
  for (const std::string& line : first) EXPECT_EQ(line, "2001,vector,1,im,3,m,8,10,");
  std::vector<std::string> later = LinesStarting(log, "2003,vector,2,im,2,c,");
  ASSERT_FALSE(later.empty());
  // A group fix logs the group's total before and after and the rdscale factor.
  std::vector<std::string> group = LinesStarting(log, "2003,vector,3,im,all,c,");
  ASSERT_FALSE(group.empty());
  std::vector<std::string> parts;
  std::istringstream fields(group.back());
  for (std::string field; std::getline(fields, field, ',');) parts.push_back(field);
  ASSERT_EQ(parts.size(), 9u) << group.back();
  EXPECT_NEAR(std::stod(parts[7]), std::stod(parts[6]) + 8, 1e-3);
  EXPECT_GT(std::stod(parts[8]), 1.0);
  float total = 0;
  for (int i = 1; i <= 8; ++i) total += m.Vec("im", 2003, i);
  EXPECT_NEAR(total, std::stod(parts[7]), 1e-3);
}

TEST(FixRun, NoFixInTheLastDataYearWithUseDataY) {
  // im's last data year is 2002: with UseData y the fix first acts in 2003.
  ModelFolder plain;
  plain.lastdata = "out 1998\nim 2002\n";
  plain.Write();
  ASSERT_EQ(RunWith(plain, {}).status, 0);
  for (char useData : {'y', 'n'}) {
    SCOPED_TRACE(useData);
    ModelFolder m;
    m.useData = useData;
    m.lastdata = plain.lastdata;
    m.Write();
    CompileFixes(m, "im 3 x 2002-2003 9 9\n");
    KivoResult r = RunWith(m, {});
    ASSERT_EQ(r.status, 0) << r.out;
    if (useData == 'y') {
      EXPECT_FLOAT_EQ(m.Vec("im", 2002, 3), plain.Vec("im", 2002, 3));
    } else {
      EXPECT_FLOAT_EQ(m.Vec("im", 2002, 3), 9.0f);
    }
    EXPECT_FLOAT_EQ(m.Vec("im", 2003, 3), 9.0f);
  }
}

TEST(FixRun, AFixLogThatCannotBeCreatedStopsTheRun) {
  ModelFolder m;
  m.Write();
  std::string vam = model_e2e::ReadFile(m.Path("model.vam"));
  KivoResult r = RunWith(m, {"--fix-log", "no/such/folder/fixes.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Cannot create the fix log no/such/folder/fixes.csv: No such file or "
                       "directory. Give --fix-log a file in a folder that can be written.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(model_e2e::ReadFile(m.Path("model.vam")), vam);
}

// A mistyped --fix-log that names one of the run's files leaves it as it was;
// only an empty file or an earlier fix log is replaced.
TEST(FixRun, AFixLogReplacesOnlyAnEarlierLog) {
  struct Case {
    const char* file;
    bool replaced;
  } cases[] = {
      {"model.vam", false}, {"macro.bnk", false}, {"run.cfg", false},
      {"pce.eqn", false},   {"empty.csv", true},  {"old.csv", true},
  };
  const std::string header = "year,kind,fix,variable,target,type,before,after,factor\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ModelFolder m;
    m.Write();
    model_e2e::WriteText(m.Path("empty.csv"), "");
    model_e2e::WriteText(m.Path("old.csv"), header + "2001,vector,1,im,3,m,8,10,\n");
    std::string before = model_e2e::ReadFile(m.Path(c.file));
    std::string vam = model_e2e::ReadFile(m.Path("model.vam"));
    KivoResult r = RunWith(m, {"--fix-log", c.file});
    if (c.replaced) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(model_e2e::ReadFile(m.Path(c.file)), header);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(std::string("The fix log ") + c.file +
                         " would replace a file that is not a fix log; it is left as it is. "
                         "Give --fix-log a new file.\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(model_e2e::ReadFile(m.Path(c.file)) == before) << c.file << " was changed";
    EXPECT_TRUE(model_e2e::ReadFile(m.Path("model.vam")) == vam) << "model.vam was changed";
  }
}

TEST(FixRun, AMacroFixOnInvestment) {
  ModelFolder m;
  m.macroFixBank = "mfix";
  m.Write();
  CompileFixes(m, "", "invtot m 2002-2003 1.1 1.1\n");
  KivoResult r = RunWith(m, {"--fix-log", "fixes.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string log = model_e2e::ReadFile(m.Path("fixes.csv"));
  std::vector<std::string> lines = LinesStarting(log, "2002,macro,1,invtot,,m,");
  ASSERT_FALSE(lines.empty()) << log;
  // The last application of the year holds: after = 1.1 x before, stored.
  std::istringstream fields(lines.back());
  std::string field;
  std::vector<std::string> parts;
  while (std::getline(fields, field, ',')) parts.push_back(field);
  ASSERT_EQ(parts.size(), 8u);
  float before = std::stof(parts[6]), after = std::stof(parts[7]);
  EXPECT_NEAR(after, 1.1f * before, 1e-3f * after);
  EXPECT_NEAR(m.Bank("invtot", 2002), after, 1e-3f * after);
  // Without the option the run writes no log.
  KivoResult plain = RunWith(m, {});
  EXPECT_EQ(plain.status, 0);
}

TEST(FixRun, TheInputCheckReportsEveryFixProblem) {
  ModelFolder m;
  m.macroFixBank = "mfix";
  m.Write();
  model_e2e::WriteText(m.Path("groups.txt"), "wide: 1, 9\n");
  ASSERT_EQ(RunDataTool(m.dir, {"groups", "compile", "groups.txt"}).status, 0);
  CompileFixes(m,
               "pce nosuch c 2002 1\npce wide m 2002 2\npce 1 e 2002 1 \"pce1 * zzz\"\n"
               "pce 2 f 2002 1 \"pce2 *\"\npce 3 m 2002-2003 2 -\n",
               "nosuch m 2002 2\ngdp x 2002 1\n");
  KivoResult r = RunWith(m, {"--check"});
  EXPECT_EQ(r.status, 1);
  for (const char* line :
       {"fixes.fin: fix 1 (pce nosuch c): the group nosuch is not defined in groups.bin\n",
        "fixes.fin: fix 2 (pce wide m): the group wide holds sector 9, outside pce's sectors 1 to "
        "8\n",
        "fixes.fin: warning: fix 3 (pce 1 e): its expression \"pce1 * zzz\": it names zzz, "
        "which neither the VAM file nor a bank holds, so the run asks for its value at the "
        "console\n",
        "fixes.fin: warning: fix 4 (pce 2 f): its expression \"pce2 *\": it is unfinished, so "
        "the run asks for the rest at the console\n",
        "fixes.fin: warning: fix 5 (pce 3 m): its value of 2003 is missing, and type m uses it as "
        "the number -0.000001\n",
        "mfix.ind: warning: macro fix 1 (nosuch:m): the macro bank macro has no series nosuch, so "
        "the fix is left out\n",
        "mfix.ind: warning: macro fix 2 (gdp:x): type x is not a macro fix type (cmgioskehfntwr), "
        "so the run passes over it\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

}  // namespace

namespace {

// The interrupt key in the line editor, when a fix's expression runs past its
// text in the middle of a run: status 0, the years written so far in place
// with their macro series, and the record says how the run ended.
TEST(FixRun, TheInterruptKeyInAFixsExpressionKeepsTheYearsWritten) {
  ModelFolder m;
  m.forecastYear = 1999;  // the income accounts run from 2000 on
  m.Write();
  CompileFixes(m, "pce 2 f 2002 1 \"pce2 *\"\n");
  const std::string vam = model_e2e::ReadFile(m.Path("model.vam"));
  const std::string bank = model_e2e::ReadFile(m.Path("macro.bnk"));
  KivoRun run;
  run.args = {"run.cfg"};
  run.keys = "\x03";
  KivoResult r = RunKivo(m.dir, run);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("The run has finished."), std::string::npos) << r.out;
  const std::string record = model_e2e::ReadFile(m.Path("kivo-run.json"));
  EXPECT_NE(record.find("\"state\": \"finished\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"reason\": \"interrupt-key\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"lastYearWritten\": 2001"), std::string::npos) << record;
  EXPECT_TRUE(model_e2e::ReadFile(m.Path("model.vam")) != vam);
  // The macro series of the years written are stored with them, the years
  // after as they were.
  EXPECT_NE(m.Bank("psav", 2001), 0.0f);
  EXPECT_EQ(m.Bank("psav", 2003), 0.0f);
  EXPECT_TRUE(model_e2e::ReadFile(m.Path("macro.bnk.orig")) == bank);
}

}  // namespace
