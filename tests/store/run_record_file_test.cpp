/*
 * Checks the run record, a JSON file beside the configuration, by parsing text into a
 * RunRecordData, writing it out again and comparing. A fixed text shows the layout without a state
 * and a filled struct the present one; both must come back from the round trip under their own key
 * names. The file tests use a temporary folder and a switch that makes store writes fail, which
 * has to be turned off before the next step. Damaged, cut and Latin-1 texts follow, with messages
 * compared word for word, so rewording one in the store code means a change here.
 */
#include "store/run_record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/file_io.h"
#include "support/kivo_run.h"

namespace {

// A record as the program wrote it before records had a state.
const char* const kEarlierRecord = R"({
  "program": "kivo",
  "version": "1.4.0",
  "start": "2026-12-20T10:00:00Z",
  "durationSeconds": 3,
  "exitStatus": 0,
  "options": ["--seed", "7"],
  "configuration": {
    "file": "kivo.cfg",
    "runTitle": "Base \"run\"",
    "firstYear": 1995,
    "lastYear": 2035,
    "forecastYear": 2001,
    "useData": "y",
    "vectorFixBank": "fixed",
    "macroFixBank": "none",
    "vamFile": "hist.vam",
    "macroBank": "hist",
    "optimisationFile": "",
    "stochasticRuns": 0,
    "drawFlag1": 0,
    "drawCoefficients": 0
  },
  "seed": 7,
  "files": [
    {"name": "kivo.cfg", "role": "input", "before": {"size": 120, "sha256": "aa"}, "after": {"size": 120, "sha256": "aa"}},
    {"name": "hist.vam", "role": "store", "before": {"size": 9000, "sha256": "bb"}, "after": {"size": 9000, "sha256": "cc"}},
    {"name": "fix.log", "role": "output", "before": null, "after": {"size": 4, "sha256": "dd"}}
  ],
  "vamFile": "hist.vam",
  "vamFileSha256After": "cc"
}
)";

// Holds values that are awkward to write: a quote, a newline and a tab that need escapes, and
// nested extra values. exitStatus stays unset because the run is still going, and hashes keeps its
// default, which decides the key the file hashes are written under.
RunRecordData FullRecord() {
  RunRecordData d;
  d.version = "1.5.0";
  d.start = "2026-12-21T16:40:00Z";
  d.durationSeconds = 12;
  d.state = kRunStateRunning;
  d.lastYearWritten = 2010;
  d.pid = 4242;
  d.options = {"--fix-log", "a \"b\"\n"};
  d.configuration.file = "kivo.cfg";
  d.configuration.runTitle = "Title\twith tab";
  d.configuration.firstYear = 1995;
  d.configuration.vamFile = "hist.vam";
  d.configuration.macroBank = "none";
  d.extra["seed"] = 99;
  d.extra["draws"] = {{"mode", "x"}, {"list", {1, 2}}};
  d.working = {{"hist.vam", "hist.vam.work-4242"}};
  // Name, role, state before, state after; an empty {} is a file that does not exist at that
  // moment. The log has size 0 afterwards, so an empty file and an absent one must stay distinct.
  d.files = {{"hist.vam", "store", {true, 10, "ab"}, {}}, {"log", "output", {}, {true, 0, "cd"}}};
  d.vamFile = "hist.vam";
  return d;
}

// Folds outcome and message into one string, empty for success, so that a single comparison checks
// both.
std::string Parsed(const std::string& text, RunRecordData* d) {
  std::string err;
  return ParseRunRecord(text, "run/kivo-run.json", d, &err) ? "" : err;
}

TEST(RunRecordFile, ReadsARecordOfAnEarlierVersion) {
  RunRecordData d;
  ASSERT_EQ(Parsed(kEarlierRecord, &d), "");
  // The text has no "state" key, and a record without one counts as finished.
  EXPECT_TRUE(d.Finished());
  EXPECT_EQ(d.state, "");
  EXPECT_EQ(d.start, "2026-12-20T10:00:00Z");
  EXPECT_EQ(d.exitStatus, 0);
  EXPECT_FALSE(d.lastYearWritten.has_value());
  EXPECT_EQ(d.configuration.runTitle, "Base \"run\"");
  EXPECT_EQ(d.configuration.lastYear, 2035);
  EXPECT_EQ(d.configuration.macroBank, "hist");
  ASSERT_EQ(d.files.size(), 3u);
  EXPECT_EQ(d.files[1].role, "store");
  // With no "hashes" key the reader settles on sha256 and takes the file hashes from the keys of
  // that name.
  EXPECT_EQ(d.hashes, "sha256");
  EXPECT_EQ(d.files[1].before.hash, "bb");
  EXPECT_EQ(d.files[1].after.size, 9000u);
  EXPECT_FALSE(d.files[2].before.exists);
  // Unknown top-level keys are kept in extra. A second key here would mean the reader no longer
  // recognises one of its own.
  EXPECT_EQ(d.extra.dump(), R"({"seed":7})");
  EXPECT_EQ(d.vamFileHashAfter, "cc");
  // Written again, it keeps the earlier layout: the fields it had, in place.
  std::string again = RunRecordText(d);
  // The newlines and indentation in the search string pin the layout as well as the value.
  EXPECT_NE(again.find("\n  \"options\": [\"--seed\", \"7\"],\n"), std::string::npos) << again;
  EXPECT_NE(again.find("\n    \"runTitle\": \"Base \\\"run\\\"\",\n"), std::string::npos);
  EXPECT_NE(again.find("\n  \"seed\": 7,\n"), std::string::npos);
  EXPECT_NE(again.find(R"(
    {"name": "fix.log", "role": "output", "before": null, "after": {"size": 4, "sha256": "dd"}}
  ],
)"),
            std::string::npos)
      << again;
  EXPECT_NE(again.find("\n  \"vamFileSha256After\": \"cc\"\n}"), std::string::npos) << again;
}

TEST(RunRecordFile, WritesAndReadsBackEveryField) {
  std::string dir = MakeTempDir();
  const std::string path = dir + "/kivo-run.json";
  const RunRecordData d = FullRecord();
  std::string err;
  ASSERT_TRUE(WriteRunRecord(path, d, &err)) << err;
  RunRecordData back;
  ASSERT_TRUE(ReadRunRecord(path, &back, &err)) << err;
  // Comparing the texts covers the written fields in one go, but a field the writer drops would be
  // missing from both; the checks below look at the struct for that reason.
  EXPECT_EQ(RunRecordText(back), RunRecordText(d));
  EXPECT_FALSE(back.Finished());
  EXPECT_FALSE(back.exitStatus.has_value());
  EXPECT_EQ(back.lastYearWritten, 2010);
  EXPECT_EQ(back.pid, 4242);
  EXPECT_EQ(back.options[1], "a \"b\"\n");
  EXPECT_EQ(back.configuration.runTitle, "Title\twith tab");
  ASSERT_EQ(back.working.size(), 1u);
  EXPECT_EQ(back.working[0].working, "hist.vam.work-4242");
  EXPECT_EQ(back.extra["draws"]["list"][1], 2);
  EXPECT_TRUE(back.files[0].before.exists);
  EXPECT_FALSE(back.files[0].after.exists);
  const std::string text = ReadFileText(path);
  EXPECT_NE(text.find("\"exitStatus\": null,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"hashes\": \"xxh128\",\n"), std::string::npos);
  // The hash key takes its name from "hashes", so the reader has to know that field before it can
  // find the values.
  EXPECT_NE(text.find("\"before\": {\"size\": 10, \"xxh128\": \"ab\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  \"vamFileHashAfter\": \"\"\n}"), std::string::npos) << text;

  // A failed write keeps the previous record and leaves no temporary file.
  RunRecordData finished = d;
  finished.state = kRunStateFinished;
  // Store writes now fail from the first one on, as on a full disk; 0 ends that.
  FailStoreIoFrom(1);
  EXPECT_FALSE(WriteRunRecord(path, finished, &err));
  FailStoreIoFrom(0);
  EXPECT_EQ(err, "Cannot write the run record " + path + ": No space left on device.");
  EXPECT_EQ(ReadFileText(path), text);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);
  RemoveTree(dir);
}

TEST(RunRecordFile, ADamagedRecordIsAnErrorThatSaysWhere) {
  const std::string tail =
      ". It is the record of the folder's last run: put back a whole copy, or remove it to "
      "treat the folder as one where no run has completed.";
  struct Case {
    const char* text;
    const char* what;
  } cases[] = {
      {"", "it is empty"},
      {"{\n  \"program\": \"kivo\",\n  \"start\": 12", "it is not whole JSON (line 3, column 14)"},
      {"{\"a\": 1} x", "it is not whole JSON (line 1, column 10)"},
      {"[1, 2]", "it is not a JSON object"},
      {R"({"exitStatus": "0"})", "the field \"exitStatus\" is not a whole number"},
      {R"({"exitStatus": 1.5})", "the field \"exitStatus\" is not a whole number"},
      {R"({"lastYearWritten": 99999999999})",
       "the field \"lastYearWritten\" is not a whole number in range"},
      {R"({"options": "x"})", "the field \"options\" is not a list"},
      {R"({"options": [1]})", "an entry of \"options\" is not a string"},
      {R"({"configuration": {"vamFile": 3}})",
       "the field \"vamFile\" of \"configuration\" is not a string"},
      {R"({"files": [{"name": "a"}, 3]})", "entry 2 of \"files\" is not an object"},
      {R"({"files": [{"name": "a", "before": {"size": -1}}]})",
       "the field \"size\" of entry 1 of \"files\" is not a whole number in range"},
      {R"({"files": [{"after": "x"}]})",
       "the file state of entry 1 of \"files\" is neither null nor an object"},
      {R"({"working": [{"store": null}]})",
       "the field \"store\" of entry 1 of \"working\" is not a string"},
      {R"({"hashes": "md5"})",
       "the field \"hashes\" names \"md5\", a hash this version does not know"},
      {R"({"hashes": "xxh128", "files": [{"before": {"xxh128": 7}}]})",
       "the field \"xxh128\" of entry 1 of \"files\" is not a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunRecordData d;
    EXPECT_EQ(Parsed(c.text, &d), "run/kivo-run.json is damaged: " + std::string(c.what) + tail);
  }
  RunRecordData d;
  // The 70 brackets are not closed either, so getting the message about depth shows that the limit
  // of 64 stops the parser before it reaches the end of the text.
  std::string deep(70, '[');
  EXPECT_NE(Parsed("{\"x\": " + deep, &d).find("nested more than 64 levels deep"),
            std::string::npos);
  std::string err;
  EXPECT_FALSE(ReadRunRecord("/no/such/kivo-run.json", &d, &err));
  EXPECT_EQ(err, "Cannot read the run record /no/such/kivo-run.json: No such file or directory.");
}

// Names in records of earlier versions were written byte for byte; Latin-1
// ones read as their characters, and are written back as UTF-8.
TEST(RunRecordFile, ReadsLatin1NamesOfEarlierRecords) {
  RunRecordData d;
  // The lone byte E9 is not valid UTF-8 here and is taken as a Latin-1 é. C3 A9 is already UTF-8
  // and must not be converted a second time.
  ASSERT_EQ(Parsed("{\"configuration\": {\"runTitle\": \"Pr\xe9vision \xc3\xa9\"}}", &d), "");
  EXPECT_EQ(d.configuration.runTitle, "Pr\xc3\xa9vision \xc3\xa9");
  // The Latin-1 reading applies to parsing alone. A bad byte put into the struct is written as the
  // replacement character U+FFFD (EF BF BD), which keeps the text valid.
  d.configuration.file = "bad\xff";
  RunRecordData again;
  ASSERT_EQ(Parsed(RunRecordText(d), &again), "");
  EXPECT_EQ(again.configuration.file, "bad\xef\xbf\xbd");
}

// A record cut anywhere (a crash mid-write of an earlier program) is refused.
TEST(RunRecordFile, ARecordCutAtAnyLengthIsRefused) {
  const std::string text = RunRecordText(FullRecord());
  // Stops at size() - 2, because a record that has lost just its final newline is still whole
  // JSON.
  for (size_t n = 0; n + 1 < text.size(); ++n) {
    RunRecordData d;
    std::string err;
    EXPECT_FALSE(ParseRunRecord(text.substr(0, n), "kivo-run.json", &d, &err)) << n;
  }
}

TEST(RunRecordFile, RecordPathBesideTheConfiguration) {
  // The last part of the path is replaced and the folder kept as given, so a bare name stays bare
  // and the root stays "/".
  EXPECT_EQ(RunRecordPathFor("kivo.cfg"), "kivo-run.json");
  EXPECT_EQ(RunRecordPathFor("runs/a/kivo.cfg"), "runs/a/kivo-run.json");
  EXPECT_EQ(RunRecordPathFor("/kivo.cfg"), "/kivo-run.json");
}

}  // namespace
