// The missing value means the same to kivo and to kivo-data: a value just
// inside either end of the band is missing to both, one just outside is a
// number to both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/model_fixture.h"
#include "support/data_tool_run.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::RunResult;
using model_e2e::WriteText;

struct Case {
  const char* text;   // govtot of 2002 as bank import reads it
  const char* shown;  // as bank export and vam show give it back, "" when missing
};

// The last field of the last line of a show table.
std::string LastCell(const std::string& table) {
  std::string t = table.substr(0, table.find_last_not_of('\n') + 1);
  return t.substr(t.find_last_of(' ') + 1);
}

TEST(MissingValue, KivoAndKivoDataAgreeAtBothEndsOfTheBand) {
  const Case cases[] = {
      {"-1.11e-6", "-1.11e-06"}, {"-1.1e-6", ""},     {"-1.05e-6", ""}, {"-1e-6", ""},
      {"-9.01e-7", ""},          {"-9e-7", "-9e-07"}, {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("govtot 2002 = '") + c.text + "'");
    ModelFolder m;
    m.SeriesAt("govtot", 2001) = 229.879f;
    m.Write();
    WriteText(m.Path("g.csv"), std::string("year,govtot\n2002,") + c.text + "\n");
    DataToolResult imported = RunDataTool(m.dir, {"bank", "import", "macro", "g.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;

    DataToolResult exported =
        RunDataTool(m.dir, {"bank", "export", "macro", "govtot", "--from", "2002", "--to", "2002"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, std::string("year,govtot\r\n2002,") + c.shown + "\r\n");

    std::filesystem::copy_file(m.Path("macro.bnk"), m.Path("model.bnk"));
    std::filesystem::copy_file(m.Path("macro.ind"), m.Path("model.ind"));
    DataToolResult shown = RunDataTool(
        m.dir, {"vam", "show", "model.vam", "govtot", "--from", "2002", "--to", "2002"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(LastCell(shown.out), *c.shown ? c.shown : "-") << shown.out;

    RunResult r = m.Run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    if (!*c.shown)
      EXPECT_EQ(m.Bank("govtot", 2002), 229.879f);  // carried from 2001
    else
      EXPECT_NE(m.Bank("govtot", 2002), 229.879f);
  }
}

}  // namespace
