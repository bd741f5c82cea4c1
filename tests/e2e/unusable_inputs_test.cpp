// Inputs the run cannot do without: a macro bank that cannot be opened, a VAM
// file that lacks a variable the model computes with, a year that cannot be
// read. The run stops with status 1 before it writes over the stored years.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e/model_fixture.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::ReadFile;
using model_e2e::RunResult;

// Start-up writes the run title into the headers before it reads any year.
constexpr size_t kVamTitleEnd = 102;
constexpr size_t kBankTitleEnd = 86;

bool SameAfter(const std::string& a, const std::string& b, size_t from) {
  return a.size() == b.size() &&
         a.compare(from, std::string::npos, b, from, std::string::npos) == 0;
}

TEST(UnusableInputsTest, StopBeforeAnyYearIsWritten) {
  struct Case {
    const char* what;
    const char* macroBank;  // line 10 of the configuration
    const char* removed;    // a file taken away after writing the folder
    const char* missingVector;
    const char* message;
  };
  const Case cases[] = {
      {"misspelt macro bank", "macr0", "", "",
       "\nCannot open the macro bank macr0 (line 10 of run.cfg); the run stops before any year is"
       " read or written.\nCorrect the name, or give none to run without macro series.\n"},
      {"bank named with its extension", "macro.bnk", "", "",
       "\nCannot open the macro bank macro.bnk (line 10 of run.cfg); the run stops before any year"
       " is read or written.\nCorrect the name (without .bnk: macro), or give none to run without"
       " macro series.\n"},
      {"bank without its index", "macro", "macro.ind", "",
       "\nCannot open the macro bank macro (line 10 of run.cfg); the run stops before any year is"
       " read or written.\nCorrect the name, or give none to run without macro series.\n"},
      {"VAM file without gov", "macro", "", "gov",
       "\nThe VAM file model.vam lacks 1 of the model's variables (named above); the run stops"
       " before any year is read or written.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFolder m;
    m.macroBank = c.macroBank;
    m.missingVector = c.missingVector;
    m.Write();
    if (c.removed[0] != '\0') {
      ASSERT_EQ(unlink(m.Path(c.removed).c_str()), 0);
    }
    const std::string vamBefore = ReadFile(m.Path("model.vam"));
    const std::string bankBefore = ReadFile(m.Path("macro.bnk"));
    const std::string indexBefore = ReadFile(m.Path("macro.ind"));

    RunResult r = m.Run();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Spin Iter"), std::string::npos);

    EXPECT_TRUE(SameAfter(ReadFile(m.Path("model.vam")), vamBefore, kVamTitleEnd))
        << "the VAM file changed after its header title";
    EXPECT_TRUE(SameAfter(ReadFile(m.Path("macro.bnk")), bankBefore, kBankTitleEnd))
        << "the bank's values changed";
    EXPECT_TRUE(ReadFile(m.Path("macro.ind")) == indexBefore) << "the bank's index changed";
  }
}

TEST(UnusableInputsTest, AYearThatCannotBeReadIsNotWritten) {
  ModelFolder m;
  m.lastYear = ModelFolder::kVamLast + 1;  // one year past the VAM file
  m.Write();
  const std::string vamBefore = ReadFile(m.Path("model.vam"));
  RunResult r = m.Run();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("\nCannot read 2005 from the VAM file model.vam; the run stops before"
                       " writing that year.\nCheck that the years on lines 2 and 3 of run.cfg lie"
                       " within the VAM file.\n"),
            std::string::npos)
      << r.out;
  // The years before are solved and written; nothing is written past the file.
  EXPECT_NE(r.out.find("2004 Spin Iter"), std::string::npos);
  EXPECT_EQ(ReadFile(m.Path("model.vam")).size(), vamBefore.size());
}

}  // namespace
