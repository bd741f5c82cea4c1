/*
 * Turns vector fixes from text into their stored form and back. That form has two halves: a bank
 * file with the fix records chained by variable, and the vector named fix in the VAM file, whose
 * element i holds the values of fix i. Compiling locks the VAM file, parses the text, checks each
 * fix against the image, links the records and commits both files together before it prints
 * warnings. Listing decodes the bank, walks the chains to find each record's variable and reads
 * the values back. The order of the records ties the halves together, so it must not change on one
 * side alone.
 */
#include "commands/fixbank_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "formats/file_util.h"
#include "formats/fix_text.h"
#include "images/bank_image.h"
#include "images/vam_image.h"
#include "store/fix_bank.h"
#include "store/fix_types.h"
#include "store/group_home.h"

namespace {

std::string FinName(std::string name) {
  // The length test comes first, since size() - 4 would wrap for a shorter name and compare would
  // throw. The name fixes becomes fixes.fin, and fixes.fin stays.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".fin") != 0) name += ".fin";
  return name;
}

// The text file's path without its extension, + ".fin".
std::string DefaultFinName(const std::string& textPath) {
  size_t slash = textPath.rfind('/');
  size_t dot = textPath.rfind('.');
  // A dot counts only in the last path component: a/fixes.txt gives a/fixes.fin, while
  // runs.v2/fixes gives runs.v2/fixes.fin.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return textPath.substr(0, dot) + ".fin";
  return textPath + ".fin";
}

// A column vector of the directory: what a fix can act on.
bool IsColumnVector(const VamEntrySpec& e) {
  return e.cols == 1 && e.type != 'p';
}

// The "fix" vector's entry, checked to hold a value for each of `fixes`
// fixes; -1 with *err when it does not.
int FixVector(const VamImage& image, const std::string& vamPath, size_t fixes, std::string* err) {
  int e = image.layout.find("fix");
  if (e < 0 || !IsColumnVector(image.layout.entries[static_cast<size_t>(e)])) {
    *err = vamPath +
           " has no vector named fix to hold the fixes' values; add one with an element "
           "per fix to its layout";
    return -1;
  }
  size_t rows = static_cast<size_t>(image.layout.entries[static_cast<size_t>(e)].rows);
  if (rows < fixes) {
    *err = vamPath + ": its vector fix has " + std::to_string(rows) + " elements but there are " +
           std::to_string(fixes) + " fixes, each needing one; make fix longer in the layout";
    return -1;
  }
  return e;
}

// A group fix whose group the run folder's groups.bin (beside the VAM file)
// does not define is compiled all the same, but said: the run skips it.
void WarnOfUnknownGroups(const std::vector<VectorFixText>& fixes, const std::string& textPath,
                         const std::string& vamPath) {
  const size_t slash = vamPath.find_last_of('/');
  const std::string groupsPath =
      (slash == std::string::npos ? std::string() : vamPath.substr(0, slash + 1)) + "groups.bin";
  std::vector<uint8_t> bytes;
  std::string err;
  std::vector<std::string> names;
  // Without a readable list of groups nothing can be said about the names, so the check ends
  // silently rather than warn on each group fix.
  if (!FileExists(groupsPath) || !ReadWholeFile(groupsPath, &bytes, &err) ||
      !DecodeGroupNames(bytes, &names))
    return;
  for (const VectorFixText& f : fixes) {
    if (!f.isGroup || f.group == "all") continue;
    if (std::find(names.begin(), names.end(), f.group) != names.end()) continue;
    std::fprintf(stderr, "kivo-data: warning: %s\n",
                 Located(textPath, f.line, f.targetColumn,
                         "the group " + f.group + " is not defined in " + groupsPath +
                             "; the run skips this fix (kivo-data groups compile defines groups)")
                     .c_str());
  }
}

// Option letters the run does not know, or s where it does nothing (a fix on
// one sector), are compiled all the same, but said.
void WarnOfIdleOptions(const std::vector<VectorFixText>& fixes, const std::string& textPath) {
  for (const VectorFixText& f : fixes) {
    std::string idle;
    // Collects the letters without effect: options sx leave x on a group fix, but both letters on
    // a fix of one sector.
    for (char c : f.options)
      if (c != 's' || !f.isGroup) idle += c;
    if (idle.empty()) continue;
    std::fprintf(stderr, "kivo-data: warning: %s\n",
                 Located(textPath, f.line, 1,
                         "options=" + f.options + ": " + idle +
                             " does nothing; the one option is s, on a group fix (each member "
                             "instead of the group's total)")
                     .c_str());
  }
}

// A capital type letter is compiled as written, and the run reads it as a
// level fix: said.
void WarnOfCapitalTypes(const std::vector<VectorFixText>& fixes, const std::string& textPath) {
  for (const VectorFixText& f : fixes) {
    const std::string capital = CapitalFixTypeWarning(f.type, false);
    if (capital.empty()) continue;
    std::fprintf(stderr, "kivo-data: warning: %s\n",
                 Located(textPath, f.line, f.targetColumn, capital).c_str());
  }
}

int FixBankCompile(const Invocation& inv) {
  const std::string& textPath = inv.args[0];
  const std::string vamPath = VamPath(inv.args[1]);
  const std::string finPath = FinName(inv.get("output", DefaultFinName(textPath)));
  // The VAM file's fix vector is rewritten.
  StoreLocks locks;
  // The lock is taken before the image is read, because the whole VAM file is later written back
  // from that image; a change made by another writer in between would be lost.
  if (int status = LockForWriting({vamPath}, &locks); status != kOk) return status;
  std::string text, err;
  if (!ReadWholeFile(textPath, &text, &err)) return Failure(err);
  std::vector<VectorFixText> fixes;
  if (!ParseVectorFixes(text, textPath, &fixes, &err)) return Failure(err);
  VamImage image;
  if (!ReadVamImage(vamPath, &image, &err, false)) return Failure(err);
  const VamLayout& layout = image.layout;

  // heads holds the first fix of each directory entry and last its latest one while the chains are
  // built, -1 meaning none. With fixes 0 and 2 on the same vector, its head is 0 and
  // records[0].next becomes 2, while fix 1 sits on the chain of its own vector.
  std::vector<int16_t> heads(layout.entries.size(), -1);
  std::vector<int> last(layout.entries.size(), -1);
  std::vector<Fix> records;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const VectorFixText& f = fixes[i];
    int e = layout.find(f.variable);
    if (e < 0)
      return Failure(Located(textPath, f.line, f.variableColumn,
                             vamPath + " has no vector named " + f.variable));
    const VamEntrySpec& entry = layout.entries[static_cast<size_t>(e)];
    if (!IsColumnVector(entry))
      return Failure(
          Located(textPath, f.line, f.variableColumn,
                  f.variable + " is not a column vector of " + vamPath + "; fixes act on vectors"));
    if (!f.isGroup && f.sector > entry.rows)
      return Failure(Located(textPath, f.line, f.targetColumn,
                             f.variable + " has the sectors 1 to " + std::to_string(entry.rows)));
    // The whole span must lie in the file, since each year's value is stored in that year's fix
    // vector. With a file that starts in 2020, a fix for 2019-2021 is refused.
    if (f.fromYear < image.firstYear() || f.toYear > image.lastYear())
      return Failure(Located(textPath, f.line, f.yearsColumn,
                             vamPath + " holds the years " + std::to_string(image.firstYear()) +
                                 "-" + std::to_string(image.lastYear())));
    Fix r = VectorFixRecord(f);
    if (last[static_cast<size_t>(e)] < 0) {
      heads[static_cast<size_t>(e)] = static_cast<int16_t>(i);
    } else {
      records[static_cast<size_t>(last[static_cast<size_t>(e)])].next = static_cast<int16_t>(i);
    }
    last[static_cast<size_t>(e)] = static_cast<int>(i);
    // One record is added for each fix, so record i stays fix i, the number that the chains and
    // the elements of the fix vector both use.
    records.push_back(std::move(r));
  }

  PendingFiles files;
  files.Add(finPath, EncodeFixBank(heads, records));
  // An empty text still gives a bank, with no chains, but needs no vector fix and leaves the VAM
  // file as it is.
  if (!fixes.empty()) {
    int fixEntry = FixVector(image, vamPath, fixes.size(), &err);
    if (fixEntry < 0) return Failure(err);
    // The fix vector holds the fixes' values in their years and the missing
    // value everywhere else.
    int rows = layout.entries[static_cast<size_t>(fixEntry)].rows;
    for (int y = image.firstYear(); y <= image.lastYear(); ++y) {
      float* v = image.values(fixEntry, y, 1);
      // Clearing comes first, over all rows, so values left from an earlier compile vanish, also
      // in elements beyond the present fixes.
      for (int k = 0; k < rows; ++k) v[k] = kMissingValue;
      for (size_t i = 0; i < fixes.size(); ++i) {
        const VectorFixText& f = fixes[i];
        // For the second fix, 2020-2022 with 1.05 1.05 1.1, the year 2022 puts values[2], 1.1,
        // into v[1]. The index stays inside the vector because FixVector has checked its length.
        if (y >= f.fromYear && y <= f.toYear) v[i] = f.values[static_cast<size_t>(y - f.fromYear)];
      }
    }
    // The lambda refers to layout and image instead of copying them, so the commit has to happen
    // while both are in scope.
    files.Add(vamPath, [&](FILE* out) { return WriteVamFileTo(out, layout, image.records); });
  }
  if (int status = CommitFiles(&files); status != kOk) return status;
  // Warnings come after the commit, so they speak of a bank that was written, and they leave the
  // status at kOk.
  WarnOfUnknownGroups(fixes, textPath, vamPath);
  WarnOfIdleOptions(fixes, textPath);
  WarnOfCapitalTypes(fixes, textPath);
  return kOk;
}

int FixBankList(const Invocation& inv) {
  const std::string finPath = FinName(inv.args[0]);
  const std::string vamPath = VamPath(inv.args[1]);
  std::string err;
  VamImage image;
  if (!ReadVamImage(vamPath, &image, &err, false)) return Failure(err);
  std::vector<std::string> lines;
  if (!ListVectorFixes(finPath, image, vamPath, &lines, &err)) return Failure(err);
  std::string out = "# Vector fixes of " + finPath + " on " + vamPath +
                    ".\n# VARIABLE TARGET TYPE YEARS VALUE... [options=LETTERS] "
                    "[\"EXPRESSION\"]\n";
  for (const std::string& line : lines) out += line;
  return Emit(inv, out, "# Vector fixes of ", "a listing of a vector fix bank");
}

}  // namespace

bool ListVectorFixes(const std::string& finPath, const VamImage& image, const std::string& vamPath,
                     std::vector<std::string>* lines, std::string* err) {
  return ListVectorFixes(finPath, image, image, vamPath, lines, err);
}

// The layout of image names the variables while the numbers come from values, which may have
// another directory or span. *lines is cleared only after the checks, so a failure leaves it as it
// was.
bool ListVectorFixes(const std::string& finPath, const VamImage& image, const VamImage& values,
                     const std::string& vamPath, std::vector<std::string>* lines,
                     std::string* err) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(finPath, &bytes, err)) return false;
  const VamLayout& layout = image.layout;
  FixBank bank;
  std::string why;
  if (!bank.decode(bytes, static_cast<int>(layout.entries.size()), vamPath, &why)) {
    *err = finPath + ": " + why;
    return false;
  }
  // The variable of a record is found through the chains, so they are walked once to note the
  // directory entry of each record; -1 stays on one that no chain reaches.
  std::vector<int> owner(bank.count, -1);
  for (size_t d = 0; d < layout.entries.size(); ++d)
    for (int i = bank.head(static_cast<int>(d)); i >= 0;
         i = bank.fixes[static_cast<size_t>(i)].next)
      owner[static_cast<size_t>(i)] = static_cast<int>(d);
  int fixEntry = -1;
  if (bank.count > 0) {
    // Only the check matters here; the index is looked up again in values, whose directory may
    // order its entries differently.
    if (FixVector(image, vamPath, bank.count, err) < 0) return false;
    fixEntry = values.layout.find("fix");
    if (fixEntry < 0) {
      *err = vamPath + ": the values of its vector fix were not read";
      return false;
    }
  }
  lines->clear();
  for (int i = 0; i < bank.count; ++i) {
    const Fix& f = bank.fixes[static_cast<size_t>(i)];
    if (owner[static_cast<size_t>(i)] < 0) {
      // The note starts with # so that the listing can still be compiled.
      lines->push_back("# fix " + std::to_string(i + 1) +
                       " is on no variable's chain and is left out\n");
      continue;
    }
    VectorFixText x;
    x.variable = layout.entries[static_cast<size_t>(owner[static_cast<size_t>(i)])].name;
    x.isGroup = f.isGroup != 0;
    x.sector = f.sector;
    x.group = f.groupName;
    x.type = f.type;
    x.fromYear = f.fromYear;
    x.toYear = f.toYear;
    x.options = f.options;
    x.text = f.text;
    for (int y = f.fromYear; y <= f.toYear; ++y) {
      // A year outside values still gets an entry, the missing value, so the count matches the
      // span: 2020-2022 with values to 2021 ends in a missing third.
      bool inFile = y >= values.firstYear() && y <= values.lastYear();
      x.values.push_back(inFile ? values.values(fixEntry, y, 1)[i] : kMissingValue);
    }
    lines->push_back(VectorFixLine(x));
  }
  return true;
}

const Command& FixBankCompileCommand() {
  static const Command command = {
      "fixbank",
      "compile",
      "FIXES.txt VAMFILE [--output NAME]",
      "Compile vector fixes written as text into a fix bank and VAMFILE's fix vector.",
      "\nFIXES.txt has one fix a line ('#' starts a comment):\n"
      "  VARIABLE TARGET TYPE YEARS VALUE... [options=LETTERS] [\"EXPRESSION\"]\n"
      "  pce  3      m  2020-2022  1.05 1.05 1.1\n"
      "  pce  goods  c  2021       5\n"
      "  im   all    w  2020-2021  2 2  options=s\n"
      "  pce  1      e  2020-2021  - -  \"pce1 * 1.02\"\n"
      "TARGET is a sector number, a group name or all; one value per year ('-' is\n"
      "the missing value); types e, f and h take an expression in double quotes.\n"
      "The bank is NAME.fin (default: FIXES with .fin); the values of fix i go to\n"
      "element i of VAMFILE's vector fix in the fix's years, every other value of fix\n"
      "becomes the missing value. Nothing is written when anything is wrong.\n",
      {{"output", true}},
      2,
      2,
      FixBankCompile};
  return command;
}

const Command& FixBankListCommand() {
  static const Command command = {
      "fixbank",
      "list",
      "NAME.fin VAMFILE [--output FIXES.txt]",
      "List a vector fix bank as the text that 'fixbank compile' reads.",
      "\nThe values come from VAMFILE's vector fix; compiling the listing again gives\n"
      "the same files.\n",
      {{"output", true}},
      2,
      2,
      FixBankList};
  return command;
}
