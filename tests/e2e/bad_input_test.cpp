// The catalogue of bad inputs: one table of malformed run folders, each run
// end to end. Every row states the status and the messages it expects; no
// row may crash, hang or draw a sanitizer report (the catalogue runs in the
// sanitizer build too).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/model_fixture.h"
#include "images/mac_fix_bank_writer.h"
#include "support/data_tool_run.h"

namespace {

using model_e2e::ModelFolder;
using model_e2e::ReadFile;
using model_e2e::WriteText;

// Keeps the first `length` bytes. A length beyond the end leaves the content as it was, so a cut
// must be shorter than the file to do anything.
void Cut(ModelFolder& m, const std::string& name, size_t length) {
  std::string bytes = ReadFile(m.Path(name));
  WriteText(m.Path(name), bytes.substr(0, length));
}

void Remove(ModelFolder& m, const std::string& name) {
  std::remove(m.Path(name).c_str());
}

void Put(ModelFolder& m, const std::string& name, const std::string& text) {
  WriteText(m.Path(name), text);
}

// Writes a 16-bit little-endian value at `at`.
void Patch16(ModelFolder& m, const std::string& name, size_t at, int value) {
  // The file must already hold at least `at` + 2 bytes, since the writes below are not
  // range-checked. The low byte goes first: 60000 is 0xEA60 and is stored as 0x60, 0xEA, while -1
  // is stored as two 0xff bytes.
  std::string bytes = ReadFile(m.Path(name));
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
  WriteText(m.Path(name), bytes);
}

// Names the macro fix bank "mfix" in the configuration and writes it: one
// fix of invtot from 2000 by an expression.
void WriteMacroFixBank(ModelFolder& m) {
  // The folder has already been written when a row makes its change, so the configuration has to
  // be written again to name the bank.
  m.macroFixBank = "mfix";
  m.WriteConfig();
  MacroFixBankImage bank;
  bank.baseYear = 1995;
  bank.periods = 15;
  // The fix carries 15 values, one for each of the bank's periods, although it starts in 2000 and
  // the bank in 1995.
  bank.fixes = {{"invtot", 'm', 2000, std::vector<float>(15, 260.0f), "invtot[1] * 1.01"}};
  std::vector<uint8_t> bnk = MacroFixBankBytes(bank), ind = MacroFixIndexBytes(bank);
  WriteText(m.Path("mfix.bnk"), std::string(bnk.begin(), bnk.end()));
  WriteText(m.Path("mfix.ind"), std::string(ind.begin(), ind.end()));
}

// Returns void because ASSERT_EQ requires it. A failed assertion leaves just this helper: the
// failure is recorded with the tool's error text, and the caller carries on.
void MakeWithDataTool(ModelFolder& m, const std::vector<std::string>& args) {
  DataToolResult r = RunDataTool(m.dir, args);
  ASSERT_EQ(r.status, 0) << r.err;
}

// The length 33 is given because the text contains zero bytes, at the first of which a plain
// conversion would stop. Rows depend on the content: the first two bytes, 0x7f and 0x01, make 383
// with the low byte first, the count the groups.bin row expects, and the line of nines gives the
// code 9 that the sectors.ttl row expects in sector 2.
const std::string kGarbage = std::string("\x7f\x01\xff\xfe garbage \0\0 1e999 -32769 ;;;\n", 33) +
                             std::string(300, '9') + "\n\x1b[A\n";

// Again an explicit length, 24, because of the zero bytes. It holds no digit, which is why the
// equation files filled with it count as having no equations. The two leading bytes are the same
// as above and still make 383 where a file starts with a 16-bit count.
const std::string kShortGarbage = std::string("\x7f\x01\xff\xfe garbage \0\0 ;;;\n\x1b[A\n", 24);

// Shared by the rows that damage the macro bank or its index: each of them expects this line as
// well as the particular reason.
const char kBankStops[] =
    "Cannot open the macro bank macro (line 10 of run.cfg); the run stops before any year is read"
    " or written.";

// One row of the catalogue. The change is a function so that each row can damage its own new
// folder just before its run.
struct Case {
  std::string name;
  // A row that alters a field of the folder, such as firstYear, must write the folder or its
  // configuration again for the run to see it.
  std::function<void(ModelFolder&)> change;  // applied after the folder is written
  int status;
  // The order of the messages and the stream they come from are not checked, so other output may
  // stand around them.
  std::vector<std::string> says;  // each appears in standard output or error
};

// Builds a fixed table and then adds rows in loops for files cut at many lengths. Status 0 marks
// damage the run reports or tolerates and then carries on. Status 1 marks a run that stops over
// its configuration, titles, VAM file, macro bank, years or an illegal vector index. A missing
// heart.dim or heart.dat gives 3 and an unreadable one 4. Numbers too large for 16 bits are
// expected to come out as 32767: consumption sector 65535 is reported under that index.
std::vector<Case> Catalogue() {
  std::vector<Case> cases = {
      // Missing files of every name.
      {"no run.cfg",
       [](ModelFolder& m) { Remove(m, "run.cfg"); },
       1,
       {"Cannot open run.cfg as the configuration file.\n"}},
      {"no sectors.ttl",
       [](ModelFolder& m) { Remove(m, "sectors.ttl"); },
       1,
       {"Cannot open sectors.ttl file.\n"}},
      {"no model.vam",
       [](ModelFolder& m) { Remove(m, "model.vam"); },
       1,
       {"Cannot open model.vam for update."}},
      {"no macro.bnk",
       [](ModelFolder& m) { Remove(m, "macro.bnk"); },
       1,
       {kBankStops, "Cannot open macro.bnk"}},
      {"no macro.ind",
       [](ModelFolder& m) { Remove(m, "macro.ind"); },
       1,
       {kBankStops, "Cannot open index file macro.ind"}},
      {"no triang.iv",
       [](ModelFolder& m) { Remove(m, "triang.iv"); },
       0,
       {"Cannot open triang.iv.",
        "the solution order names sector 0, outside the sectors 1 to 3."}},
      {"no PCESpread.dat",
       [](ModelFolder& m) { Remove(m, "PCESpread.dat"); },
       0,
       {"Cannot open PCESpread.dat."}},
      {"no pce.eqn", [](ModelFolder& m) { Remove(m, "pce.eqn"); }, 0, {"Cannot open pce.eqn.\n"}},
      {"no import.eqn",
       [](ModelFolder& m) { Remove(m, "import.eqn"); },
       0,
       {"Cannot open import.eqn.\n"}},
      {"no lastdata",
       [](ModelFolder& m) { Remove(m, "lastdata"); },
       0,
       {"The file lastdata was not opened."}},
      {"no heart.dim",
       [](ModelFolder& m) { Remove(m, "heart.dim"); },
       3,
       {"Cannot open heart.dim"}},
      {"no heart.dat",
       [](ModelFolder& m) { Remove(m, "heart.dat"); },
       3,
       {"Cannot open heart.dat"}},
      // Text files with garbage.
      {"garbage run.cfg",
       [](ModelFolder& m) { Put(m, "run.cfg", kGarbage); },
       1,
       {"Config line too long: 999", "There were 15 errors in reading the configuration file.\n"}},
      {"garbage sectors.ttl",
       [](ModelFolder& m) { Put(m, "sectors.ttl", kGarbage); },
       0,
       {"Illegal outfix code 9 in sector 2 replaced by e.\n"}},
      {"garbage triang.iv",
       [](ModelFolder& m) { Put(m, "triang.iv", kGarbage); },
       0,
       {"Out of data in triang.iv.", "names sector 32767, outside the sectors 1 to 3."}},
      {"garbage PCESpread.dat",
       [](ModelFolder& m) { Put(m, "PCESpread.dat", kGarbage); },
       0,
       {"Out of data in PCESpread.dat."}},
      {"garbage pce.eqn",
       [](ModelFolder& m) { Put(m, "pce.eqn", kShortGarbage); },
       0,
       {"The run has finished."}},  // read as no equations
      {"garbage import.eqn",
       [](ModelFolder& m) { Put(m, "import.eqn", kShortGarbage); },
       0,
       {"The run has finished."}},
      {"garbage lastdata",
       [](ModelFolder& m) { Put(m, "lastdata", kGarbage); },
       0,
       {"The run has finished."}},
      {"garbage heart.dim",
       [](ModelFolder& m) { Put(m, "heart.dim", kGarbage); },
       4,
       {"heart.dim does not start with the number of equations"}},
      {"garbage heart.dat",
       [](ModelFolder& m) { Put(m, "heart.dat", kGarbage); },
       4,
       {"when I was expecting  Coeff"}},
      {"garbage groups.bin",
       [](ModelFolder& m) { Put(m, "groups.bin", kGarbage); },
       0,
       {"groups.bin: its header counts 383 groups, outside 0 to 300; no groups are loaded"}},
      {"garbage fixes.fin",
       [](ModelFolder& m) { Put(m, "fixes.fin", kGarbage); },
       0,
       {"fixes.fin cannot be used: negative number of head entries"}},
      // Out-of-range years and sectors.
      {"first year before the VAM file",
       [](ModelFolder& m) {
         // The caller sets the years before it writes the folder, so this replaces that choice and
         // writes everything again.
         m.firstYear = 1990;
         m.Write();
       },
       1,
       {"Cannot read 1990 from the VAM file model.vam; the run stops before writing that year."}},
      {"last year after the VAM file",
       [](ModelFolder& m) {
         // The message expected names 2005 and not 2030: the run fails on reaching the first year
         // it cannot read, not by comparing the last year beforehand.
         m.lastYear = 2030;
         m.Write();
       },
       1,
       {"Cannot read 2005 from the VAM file model.vam; the run stops before writing that year."}},
      {"order names sector 0",
       [](ModelFolder& m) { Put(m, "triang.iv", "order\n0 1 2\n"); },
       0,
       {"In Seidel, the solution order names sector 0, outside the sectors 1 to 3.\n"}},
      {"order names sector 32767",
       [](ModelFolder& m) { Put(m, "triang.iv", "order\n1 32767 2\n"); },
       0,
       {"In PSeidel, the solution order names sector 32767, outside the sectors 1 to 3.\n"}},
      {"import equation for sector 9",
       [](ModelFolder& m) { Put(m, "import.eqn", "1 2 2000\nim9 9 L 2\n1 2\n0.5 2 0.1\n"); },
       1,
       {"Illegal Vector index: 9"}},
      {"consumption equation for sector 65535",
       [](ModelFolder& m) { Put(m, "pce.eqn", "1 3 2000\npce 65535 L 3\n1 2 3\n0.5 1 1 1\n"); },
       1,
       {"Illegal Vector index: 32767"}},
      // Binary files: counts and offsets pointing outside.
      {"VAM with 32767 entries",
       [](ModelFolder& m) { Patch16(m, "model.vam", 16, 32767); },
       1,
       {"Cannot open model.vam: directory runs past the end of the file."}},
      {"VAM with -1 entries",
       [](ModelFolder& m) { Patch16(m, "model.vam", 16, -1); },
       1,
       {"Cannot open model.vam: negative count or position in header."}},
      {"VAM name offset outside",
       [](ModelFolder& m) { Patch16(m, "model.vam", 102 + 2, 60000); },
       1,
       {"Cannot open model.vam: name offset beyond the name block."}},
      {"bank index with 32767 series",
       [](ModelFolder& m) { Patch16(m, "macro.ind", 0, 32767); },
       1,
       {kBankStops, "macro.ind is damaged: it ends inside the name offsets."}},
      {"bank index name offset outside",
       [](ModelFolder& m) { Patch16(m, "macro.ind", 4, 65000); },
       1,
       {kBankStops, "macro.ind is damaged: name 1 lies outside the name block."}},
  };
  // Binary files cut short: the VAM file at lengths through its header,
  // directory and records, the bank and its index at every few bytes.
  for (size_t n : {0, 1, 21, 101, 102, 150, 400, 1000, 2000, 4000}) {
    // Both messages must appear, the one with a reason after the colon and the general one. The
    // lengths 101 and 102 lie on either side of the directory's start, which the name-offset row
    // above also counts from with 102 + 2. `n` is captured by value because the function runs long
    // after the loop has ended.
    cases.push_back({"model.vam cut at " + std::to_string(n),
                     [n](ModelFolder& m) { Cut(m, "model.vam", n); },
                     1,
                     {"Cannot open model.vam: ", "Cannot open model.vam for update."}});
  }
  // 85 and 86 straddle the point where the answer changes: below 86 bytes the bank cannot be
  // opened, and from 86 on it opens but is found damaged.
  for (size_t n : {0, 1, 5, 85, 86, 87, 500, 1000, 1800}) {
    cases.push_back({"macro.bnk cut at " + std::to_string(n),
                     [n](ModelFolder& m) { Cut(m, "macro.bnk", n); },
                     1,
                     {kBankStops, n < 86 ? "Cannot open macro.bnk" : "macro.bnk is damaged: "}});
  }
  // The expected text stops after "it ends " because the rest depends on where the cut falls, for
  // example "inside the name offsets".
  for (size_t n : {0, 1, 2, 3, 10, 50, 100}) {
    cases.push_back({"macro.ind cut at " + std::to_string(n),
                     [n](ModelFolder& m) { Cut(m, "macro.ind", n); },
                     1,
                     {kBankStops, "macro.ind is damaged: it ends "}});
  }
  // "groups.bin" and the vector fix bank as kivo-data makes them, cut short.
  for (size_t n : {0, 1, 5, 600, 1231}) {
    // The file is compiled inside the row, because it must exist in that row's folder before it
    // can be cut. Below 2 bytes not even the 16-bit count of groups is there, so the header
    // message is expected. The cut at 1231 gets past the header and fails in a group definition.
    // For 5 and 600 the row asks just that the file be named.
    cases.push_back({"groups.bin cut at " + std::to_string(n),
                     [n](ModelFolder& m) {
                       Put(m, "groups.txt", "all: 1-3\nodd: 1, 3\n");
                       MakeWithDataTool(m, {"groups", "compile", "groups.txt", "--output",
                                            "groups.bin", "--sectors", "3"});
                       Cut(m, "groups.bin", n);
                     },
                     0,
                     {n < 2      ? "Error reading header!  Help!"
                      : n < 1000 ? "groups.bin"
                                 : "Error reading group definition."}});
  }
  // The bank is made from the row's own model.vam and then cut. The run is expected to finish with
  // status 0 and to mention the file; the exact reason is left open.
  for (size_t n : {0, 1, 10}) {
    cases.push_back(
        {"fixes.fin cut at " + std::to_string(n),
         [n](ModelFolder& m) {
           MakeWithDataTool(m, {"fixbank", "create", "fixes", "model.vam", "--replace"});
           Cut(m, "fixes.fin", n);
         },
         0,
         {"fixes.fin"}});
  }
  // The macro fix bank and its index, garbage or cut short: the run goes on
  // without macro fixes and says why.
  const std::string ignored = " Macrofix File mfix doesn't exist.  Macro fixes will be ignored.";
  // Ends each reason below that comes with "cannot be used". The rows where mfix.bnk cannot be
  // opened do not expect it.
  const std::string remake = "; make it again with kivo-data macrofix compile.";
  // Adds a row that first writes a good bank and index and then applies `damage`, so that one file
  // is bad and the other still fits. Each such row expects its own reason and the line saying that
  // macro fixes are ignored. `damage` is copied into the row, since the row runs after this
  // function has returned.
  auto macroFixCase = [&](const std::string& name, std::function<void(ModelFolder&)> damage,
                          const std::string& says) {
    cases.push_back({name,
                     [damage](ModelFolder& m) {
                       WriteMacroFixBank(m);
                       damage(m);
                     },
                     0,
                     {says, ignored}});
  };
  // The "1 fixes" comes from the one fix that WriteMacroFixBank puts in the bank, so another fix
  // there would change this text.
  const std::string tooShort =
      "mfix.bnk cannot be used: it holds fewer than the values of its 1 fixes";
  // This content is longer than 86 bytes, so the bank gets past opening and is refused for its
  // missing values.
  macroFixCase(
      "garbage mfix.bnk", [](ModelFolder& m) { Put(m, "mfix.bnk", kGarbage); }, tooShort + remake);
  // The short text claims 383 fixes in its first two bytes and has 22 bytes left, far too few for
  // that many name offsets.
  macroFixCase(
      "garbage mfix.ind", [](ModelFolder& m) { Put(m, "mfix.ind", kShortGarbage); },
      "mfix.ind cannot be used: it ends inside its name offsets" + remake);
  // The same boundary as for macro.bnk: 85 bytes cannot be opened, while 86 can but lacks values.
  for (size_t n : {0, 1, 5, 85, 86, 87, 120}) {
    macroFixCase(
        "mfix.bnk cut at " + std::to_string(n), [n](ModelFolder& m) { Cut(m, "mfix.bnk", n); },
        n < 86 ? "Cannot open mfix.bnk" : tooShort + remake);
  }
  // The smallest possible cut, which shows that the length is checked to the byte. The size is
  // read inside the function because the bank does not exist until the row runs.
  macroFixCase(
      "mfix.bnk without its last byte",
      [](ModelFolder& m) { Cut(m, "mfix.bnk", ReadFile(m.Path("mfix.bnk")).size() - 1); },
      tooShort + remake);
  // The reason follows the layout of the index. The number of fixes takes the first two bytes, so
  // cuts at 0 and 1 end before it is complete; 2 and 3 fall in the name offsets that come next,
  // and 10 in the names after them.
  const std::pair<size_t, const char*> indexCuts[] = {{0, "it ends before its number of fixes"},
                                                      {1, "it ends before its number of fixes"},
                                                      {2, "it ends inside its name offsets"},
                                                      {3, "it ends inside its name offsets"},
                                                      {10, "it ends inside its names"}};
  for (const auto& [n, why] : indexCuts) {
    macroFixCase(
        "mfix.ind cut at " + std::to_string(n), [n](ModelFolder& m) { Cut(m, "mfix.ind", n); },
        "mfix.ind cannot be used: " + std::string(why) + remake);
  }
  return cases;
}

// Failures are recorded without stopping the loop, so one bad row does not hide the others; the
// trace adds the row's name to each.
TEST(BadInput, EveryRowEndsAsItSays) {
  for (const Case& c : Catalogue()) {
    SCOPED_TRACE(c.name);
    // A new folder for each row keeps one row's damage from reaching the next. Its 3 sectors are
    // the "sectors 1 to 3" in the expected messages.
    ModelFolder m(3);
    m.lastYear = 2000;
    m.forecastYear = 2000;  // the equations run in the last year
    m.Write();
    // Must come after Write, which would otherwise put good files back over the damaged ones.
    c.change(m);
    // Every row is run as the files are read, without the input check's refusal.
    model_e2e::RunResult r = m.Run("", {"--lenient"});
    // Messages go to either stream, so the two are searched as one text.
    std::string both = r.out + r.err;
    EXPECT_EQ(r.status, c.status) << both;
    for (const std::string& s : c.says)
      EXPECT_NE(both.find(s), std::string::npos) << s << "\n" << both;
    // The status alone would not be enough: a sanitizer can print a "runtime error:" line and let
    // the program go on to its usual exit status.
    for (const char* report : {"runtime error:", "Sanitizer", "Segmentation"}) {
      EXPECT_EQ(both.find(report), std::string::npos) << both;
    }
  }
}

}  // namespace
