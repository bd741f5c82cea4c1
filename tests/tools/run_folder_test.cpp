/*
 * Checks how replication folder names turn into numbers and back, how an argument is quoted for a
 * shell, how a run's configuration text is read, and which saved copy of a store a run's record
 * points to. The name and quoting tests are plain tables. The others write small files by relative
 * name and have the functions under test read them from the current folder. For the stores, the
 * test lays out the files, writes a run record with hashes of what the run found and left, and
 * lets SolvedStores match the two.
 */
#include "replicate/run_folder.h"

#include <gtest/gtest.h>

#include "base/file_hash.h"
#include "replicate/replicate.h"
#include "support/temp_dir.h"

// Numbers are padded with zeros to four digits and simply grow beyond that, so 200 gives rep-0200
// and 12345 gives rep-12345. A shorter or over-padded spelling such as rep-001 or rep-00001 is
// refused, which keeps two folders from standing for the same number.
TEST(RunFolder, ReplicationFolderNames) {
  struct Case {
    const char* name;
    long k;
  } cases[] = {{"rep-0001", 1},  {"rep-0200", 200}, {"rep-12345", 12345}, {"rep-001", 0},
               {"rep-00001", 0}, {"rep-0000", 0},   {"rep-12a4", 0},      {"run-0001", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplicationNumber(c.name), c.k);
    // 0 means that the name is no replication folder, so there is no name to get back from it.
    if (c.k > 0) {
      EXPECT_EQ(ReplicationFolderName(c.k), c.name);
    }
  }
}

// An empty text must become '' or the shell would drop the argument. A single quote cannot stand
// inside single quotes, so the quoting closes, adds \' and opens again: it's becomes 'it'\''s'.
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

// Fractions are cut off: 0.5 runs count as 0 and draw nothing, while 2.9 and even -1 do draw. The
// answer needs a lower-case y at its start, so yes passes and Y does not.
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
      // The position of a line decides its meaning: 9 names the model, 14 gives the runs and 16
      // the draw answer.
      const char* value = line == 14 ? c.runs : line == 16 ? c.draw : line == 9 ? "model" : "x";
      // The blanks and the carriage return around the value must be trimmed, or vamFile() would
      // not be exactly model.vam.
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

// Which copy a replication starts from: the one whose bytes the last run
// found, NAME.bak or (after a first run with --no-backup) NAME.orig; none
// for a run that did not finish, whose stores were never replaced.
class SolvedStoresTest : public TempDirTest {
 protected:
  // The digest uses the current hash_, so a file with this text on disk matches the entry only if
  // it is hashed by the same kind.
  RecordedFileState State(const std::string& text) {
    FileHasher h(hash_);
    h.Update(text.data(), text.size());
    return {true, text.size(), h.HexDigest()};
  }
  // Just a.vam can count as solved: b.bnk is the same before and after, and c.in changed but is an
  // input, not a store.
  void Record(const char* state) {
    RunRecordData record;
    record.hashes = FileHashName(hash_);
    record.start = "2026-12-21T16:40:00Z";
    record.state = state;
    record.files = {{"a.vam", "store", State("found"), State("solved")},
                    {"b.bnk", "store", State("same"), State("same")},
                    {"c.in", "input", State("x"), State("y")}};
    std::string err;
    ASSERT_TRUE(WriteRunRecord("kivo-run.json", record, &err)) << err;
  }
  // Set this before calling Record, which takes both the name of the hash and the digests from it.
  FileHashKind hash_ = kRunRecordHash;
};

// The copy is picked by its content: .bak is used when it holds "found", otherwise .orig if that
// does. When neither matches, the store goes to the list without a copy. A running state gives
// neither result, although both copies would match.
TEST_F(SolvedStoresTest, TheCopyTheLastRunFound) {
  struct Case {
    const char* state;
    const char* bak;   // nullptr: no .bak
    const char* orig;  // nullptr: no .orig
    const char* source;
    bool withoutCopy;
  } cases[] = {
      {"finished", "found", "older", "a.vam.bak", false},
      {"", "found", nullptr, "a.vam.bak", false},
      {"finished", nullptr, "found", "a.vam.orig", false},
      {"finished", "other", "older", "", true},
      {"running", "found", "found", "", false},
  };
  // Records of earlier versions hash by SHA-256: the copies are hashed as the record says.
  for (FileHashKind kind : {kRunRecordHash, FileHashKind::kSha256})
    for (const Case& c : cases) {
      hash_ = kind;
      SCOPED_TRACE(std::string(FileHashName(kind)) + " " + c.state + " " + (c.bak ? c.bak : "-") +
                   " " + (c.orig ? c.orig : "-"));
      Write("a.vam", "solved");
      Write("b.bnk", "same");
      // Copies left by the case before would otherwise be found where this one wants none.
      std::remove("a.vam.bak");
      std::remove("a.vam.orig");
      if (c.bak != nullptr) Write("a.vam.bak", c.bak);
      if (c.orig != nullptr) Write("a.vam.orig", c.orig);
      Record(c.state);
      std::vector<SolvedStore> solved;
      std::vector<std::string> without;
      std::string start, err;
      // Finding no solved store is still a success; the call fails when the record itself cannot
      // be used, as at the end of this test.
      ASSERT_TRUE(SolvedStores(".", &solved, &start, &without, &err)) << err;
      if (*c.source) {
        ASSERT_EQ(solved.size(), 1u);
        EXPECT_EQ(solved[0].name, "a.vam");
        EXPECT_EQ(solved[0].source, c.source);
        EXPECT_EQ(start, "2026-12-21T16:40:00Z");
      } else {
        EXPECT_TRUE(solved.empty());
      }
      EXPECT_EQ(without.size(), c.withoutCopy ? 1u : 0u);
    }
  // A store changed since the run holds no results of it.
  Write("a.vam", "edited");
  // The copy still matches the record, so it is the changed a.vam alone that rules the store out.
  Write("a.vam.bak", "found");
  Record("finished");
  std::vector<SolvedStore> solved;
  std::vector<std::string> without;
  std::string start, err;
  ASSERT_TRUE(SolvedStores(".", &solved, &start, &without, &err)) << err;
  EXPECT_TRUE(solved.empty());

  // The list of files is replaced by a number. The comparison takes the first 56 characters and
  // leaves the rest of the message open.
  Write("kivo-run.json", "{\"files\": 3}");
  EXPECT_FALSE(SolvedStores(".", &solved, &start, &without, &err));
  EXPECT_EQ(err.substr(0, 56), "./kivo-run.json is damaged: the field \"files\" is not a l");
}
