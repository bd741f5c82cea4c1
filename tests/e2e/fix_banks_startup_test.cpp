// Whole runs with the fix banks present, missing or damaged: what start-up
// prints, where, the pauses and the files it leaves.
#include <gtest/gtest.h>

#include <string>

#include "e2e/model_fixture.h"
#include "images/mac_fix_bank_writer.h"
#include "store/fix_bank.h"
#include "store/group_home.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::RunResult;

// Starts the program on model folders whose vector fix bank, group file or macro fix bank is
// absent, empty or made by the test, and compares what it prints with fixed text. A case sets the
// options of a ModelFolder, calls Write, puts its own bank files in place and then calls Run;
// options set after Write would come too late for the files it makes. Standard output is matched
// from its first character to the first year, 1999, so a start-up line too many or too few fails
// the test.
const char kPause[] = "\nTap a key to continue.  ESC to exit.";
const char kEnd[] = "\nThe run has finished.  Use Vesk or Vantor to view results.\n";

// The search resumes one character after a match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void WriteBytesTo(const std::string& path, const std::vector<uint8_t>& bytes) {
  model_e2e::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

TEST(FixBanksStartup, VectorFixBankMissingEmptyOrValid) {
  struct Case {
    const char* what;
    bool write;
    std::string bytes;  // "" with write: an empty file
    std::string message;
    size_t pauses;
  };
  // A bank of one fix for the fixture's 35 directory entries.
  std::vector<uint8_t> one = EncodeFixBank(std::vector<int16_t>(35, -1), {Fix()});
  const Case cases[] = {
      {"missing", false, "", "\r\n Cannot open index file fixes.fin\r\nNo bank now assigned\r\n",
       1},
      {"empty", true, "", "\r\nCannot read fix file\r\n", 1},
      {"valid", true, std::string(one.begin(), one.end()), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFolder m;
    m.writeEmptyFixBank = false;
    m.Write();
    if (c.write) model_e2e::WriteText(m.Path("fixes.fin"), c.bytes);
    RunResult r = m.Run();
    EXPECT_EQ(r.status, 0);
    // With a valid bank the message is empty, and the text to match is "Config file: run.cfg", an
    // empty line and the first year.
    EXPECT_EQ(r.out.find("Config file: run.cfg\n" + c.message + "\n1999 "), 0u) << r.out;
    EXPECT_EQ(Count(r.err, kPause), c.pauses + 1) << r.err;  // and the end of the run
    // The reason, the program's own line, is on standard error.
    if (c.write && c.bytes.empty()) {
      EXPECT_NE(r.err.find("fixes.fin cannot be used: it ends before its counts; make it again "
                           "with kivo-data fixbank compile."),
                std::string::npos)
          << r.err;
    }
    EXPECT_NE(r.out.find(kEnd), std::string::npos);
  }
  // ESC at the pause offers to save, then ends the run.
  ModelFolder m;
  m.writeEmptyFixBank = false;
  m.Write();
  // The first key answers the pause and the n answers the question about saving. Standard error is
  // compared whole, so a further pause or question after the n would fail the test.
  RunResult r = m.Run("\x1bn");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string(kPause) + "\nWould you like to save vector and macro data?");
  EXPECT_EQ(r.out.find(kEnd), std::string::npos);
}

TEST(FixBanksStartup, GroupsAreCreatedLoadedAndResolved) {
  ModelFolder m;
  m.Write();
  RunResult r = m.Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(model_e2e::ReadFile(m.Path("groups.bin")).size(), 1206u);

  // Group fixes on a defined group, a name in another case and "all".
  ModelFolder g;
  g.writeEmptyFixBank = false;
  g.Write();
  std::vector<Fix> fixes(3);
  const char* names[] = {"goods", "Goods", "all"};
  // The year 3000 keeps these fixes out of the years being solved; what is tested is the look-up
  // of their group names at start-up.
  for (int i = 0; i < 3; ++i) {
    fixes[i].isGroup = 1;
    fixes[i].groupName = names[i];
    fixes[i].type = 'x';
    fixes[i].fromYear = 3000;
    fixes[i].toYear = 3000;
  }
  WriteBytesTo(g.Path("fixes.fin"),
               EncodeFixBank(std::vector<int16_t>(g.layout.entries.size(), -1), fixes));
  WriteBytesTo(g.Path("groups.bin"), EncodeGroups({{"goods", {1, 2, 3}}}));
  r = g.Run();
  EXPECT_EQ(r.status, 0);
  // The name goods is found and gives no line. Goods fails because the look-up minds the case of
  // letters, and all has no entry in the group file either; the two lines come in the order of the
  // fixes.
  EXPECT_EQ(r.out.find("Config file: run.cfg\nCannot find group Goods.\nCannot find group all.\n"
                       "\n1999 "),
            0u)
      << r.out;
  // The run leaves the group file at 1222 bytes, 16 more than the one created above, so the
  // defined group is still there and the two unknown names added nothing.
  EXPECT_EQ(model_e2e::ReadFile(g.Path("groups.bin")).size(), 1206u + 4 + 6 + 6);
}

TEST(FixBanksStartup, MacroFixBankThatCannotBeUsed) {
  struct Case {
    const char* what;
    bool bnk, ind;
    std::string message;
  };
  const std::string ignored =
      " Macrofix File mfix doesn't exist.  Macro fixes will be ignored.\r\n";
  // The .bnk file is looked for first: with both files missing the message names mfix.bnk, and the
  // index is named only once the .bnk file is there.
  const Case cases[] = {
      {"missing", false, false, "\r\nCannot open mfix.bnk\r\nNo bank now assigned\r\n"},
      {"without its index", true, false,
       "\r\n Cannot open index file mfix.ind\r\nNo bank now assigned\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFolder m;
    m.macroFixBank = "mfix";
    m.Write();
    MacroFixBankImage bank;
    bank.baseYear = 1995;
    bank.periods = 15;
    bank.fixes = {{"invtot", 'm', 2000, {}, ""}};
    if (c.bnk) WriteBytesTo(m.Path("mfix.bnk"), MacroFixBankBytes(bank));
    if (c.ind) WriteBytesTo(m.Path("mfix.ind"), MacroFixIndexBytes(bank));
    RunResult r = m.Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Config file: run.cfg\n" + c.message + "\n1999 "), 0u) << r.out;
    // The console's line goes to standard error without a terminal.
    EXPECT_EQ(r.err.find(ignored + kPause), 0u) << r.err;
    EXPECT_NE(r.out.find(kEnd), std::string::npos);
  }
  ModelFolder m;
  m.macroFixBank = "mfix";
  m.Write();
  // Unlike the pause for the vector fix bank, ESC here ends the run without the question about
  // saving, so one key is enough and the pause is the last text on standard error.
  RunResult r = m.Run("\x1b");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ignored + kPause);
}

}  // namespace
