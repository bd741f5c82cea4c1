// kivo-data: makes every input file of a Kivo run from text and reads every
// output back as text.
//
// Exit statuses and the parsing of options: tools/commands/command_line.h.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_line.h"
#include "commands/compare_command.h"
#include "commands/fit_command.h"
#include "commands/fixbank_command.h"
#include "commands/io_analysis_command.h"
#include "commands/macrofix_command.h"
#include "commands/multipliers_command.h"
#include "commands/replication_commands.h"
#include "commands/report_command.h"
#include "commands/restore_command.h"
#include "commands/results_command.h"
#include "commands/shock_command.h"
#include "commands/target_command.h"
#include "formats/csv.h"
#include "formats/file_util.h"
#include "formats/group_list.h"
#include "formats/layout.h"
#include "formats/sector_titles.h"
#include "generate/model_generator.h"
#include "images/bank_image.h"
#include "images/vam_image.h"
#include "images/vam_writer.h"
#include "images/vesk_writer.h"
#include "report/text_table.h"
#include "store/bytes.h"
#include "store/fix_bank.h"
#include "store/group_home.h"

namespace {

// Turns a command line into one call of a handler and returns its exit status. main looks the
// words up in the table that Commands() returns, RunCommand parses what follows into an
// Invocation, and the handler works from that. The VAM and bank handlers build or read an image in
// memory, then either apply CSV files to it and hand the encoded files to PendingFiles, or print
// or export its values. Nothing reaches a store before CommitFiles, so an earlier return leaves it
// as it was. Both show commands fill ShowColumns that start at one common year and end in
// PrintShowTable.
const std::vector<Command>& Commands();

// The caller picks the stream: main uses stdout with kOk when help was asked for, and stderr with
// kUsage when the command line was wrong.
void PrintOverview(FILE* out) {
  std::fprintf(out,
               "usage: kivo-data COMMAND SUBCOMMAND [ARGUMENTS] [OPTIONS]\n\n"
               "Makes the input files of a Kivo run from text and shows its results.\n\n");
  for (const Command& c : Commands())
    std::fprintf(out, "  %s %s\n      %s\n", CommandName(c).c_str(), c.synopsis, c.summary);
  std::fprintf(out, "\n'kivo-data COMMAND SUBCOMMAND --help' describes one of them.\n");
}

// Reads the CSV files named by the arguments from `first` on and applies each
// to `image` in turn with `apply`; returns kOk, or the failure of the first
// file that does not read or apply.
template <typename Image>
int ApplyCsvFiles(const Invocation& inv, size_t first, Image* image,
                  bool (*apply)(const std::vector<CsvRecord>&, std::string_view, Image*,
                                std::string*)) {
  // The files are applied in the order of the arguments, so a later one works on what the earlier
  // ones left in the image. After a failure the image still holds the changes of the files before
  // it; callers must return the status and not commit such an image.
  std::string err;
  for (size_t a = first; a < inv.args.size(); ++a) {
    std::vector<CsvRecord> records;
    // The read and the apply share one failure path, and the apply runs only on a file that was
    // read whole. The file's name goes along so that a message about a record can say where it
    // came from.
    if (!ReadCsvFile(inv.args[a], &records, &err) || !apply(records, inv.args[a], image, &err))
      return Failure(err);
  }
  return kOk;
}

// Applies the data CSV files named by the arguments from `first` on to the
// image, each read a record at a time.
int ApplyVamCsvFiles(const Invocation& inv, size_t first, VamImage* image) {
  // Works like ApplyCsvFiles, but hands over the path instead of parsed records, so a large data
  // file is not held in memory as a whole. The same rule holds: on failure the image may be partly
  // filled and must not be written.
  std::string err;
  for (size_t a = first; a < inv.args.size(); ++a)
    if (!ApplyVamCsvFile(inv.args[a], image, &err)) return Failure(err);
  return kOk;
}

// A title as listed: without the blanks that pad it to its field.
std::string ListedTitle(std::string title) {
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return title;
}

// The base name of the VAM file's companion bank: the path without its extension.
std::string CompanionBase(const std::string& vamPath) {
  // The search for a dot starts after the last slash, so a dot in a folder name does not count:
  // "runs.v2/base.vam" gives "runs.v2/base". It is the first dot of the file name that cuts, not
  // the last, so "base.alt.vam" gives "base". A name without a dot is returned unchanged.
  size_t slash = vamPath.rfind('/');
  size_t dot = vamPath.find('.', slash == std::string::npos ? 0 : slash + 1);
  return dot == std::string::npos ? vamPath : vamPath.substr(0, dot);
}

// The VAM file and the files of its packed matrices.
void AddVamImage(PendingFiles* files, const std::string& path, const VamImage& image) {
  // The writer keeps a reference to the image instead of a copy of its records. The image must
  // therefore outlive `files`; the callers declare it first, which makes it the last of the two to
  // be destroyed.
  files->Add(path,
             [&image](FILE* out) { return WriteVamFileTo(out, image.layout, image.records); });
  // The key of `packed` is the entry's position in the layout, counted from 0, and PackedPath
  // derives the file's name from it. The packed files join the same PendingFiles as the VAM file,
  // so that one CommitFiles covers them together.
  for (const auto& [entry, spec] : image.packed)
    files->Add(PackedPath(path, image, entry), PackedMatrixBytes(spec));
}

// ---------------------------------------------------------------- vam

// A create command makes a store anew. One that is there already holds a
// user's data (solved years, imports), so it is replaced only on --replace.
bool MayCreate(const Invocation& inv, const std::vector<std::string>& paths, std::string* err) {
  // With --replace the paths are not even looked at.
  if (inv.has("replace")) return true;
  for (const std::string& path : paths) {
    struct stat st;
    // A path that stat cannot find is free, and so is an empty regular file, since it holds
    // nothing that could be lost. Anything else with that name refuses the command, a directory
    // included. The first path taken ends the check, so the message names just that one.
    if (stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) continue;
    *err = path + " is there already and is left as it is; give a new name, or add --replace to " +
           "make it anew (what it holds is lost)";
    return false;
  }
  return true;
}

// Builds a whole VAM image from the text layout, with zeros for the values, lets the CSV files
// overwrite some of them, and commits the VAM file with its packed matrices.
int VamCreate(const Invocation& inv) {
  const std::string path = VamPath(inv.args[0]);
  // The lock comes before MayCreate, so that the answer to "is it there already" still holds at
  // the commit. `locks` has to stay in scope up to the return for that.
  StoreLocks locks;
  if (int status = LockForWriting({path}, &locks); status != kOk) return status;
  Layout layout;
  std::string err;
  if (!MayCreate(inv, {path}, &err)) return Failure(err);
  if (!ReadLayoutFile(inv.args[1], &layout, &err)) return Failure(err);
  VamImage image;
  image.layout.firstYear = layout.firstYear;
  image.layout.lastYear = layout.lastYear;
  image.layout.title = layout.title;
  image.layout.packedNames = layout.packedNames;
  // The entries are copied in the order of the layout file. That order matters further down: the
  // position of an entry is its key in `packed`.
  for (const LayoutEntry& e : layout.entries) {
    VamEntrySpec spec;
    spec.name = e.name;
    spec.rows = e.rows;
    spec.cols = e.cols;
    spec.lags = e.lags;
    spec.type = e.type;
    spec.rowStub = e.rowStub;
    spec.colStub = e.colStub;
    image.layout.entries.push_back(spec);
  }
  // The sizes are multiplied as size_t, because years times values a year can exceed an int for a
  // large model. This has to follow the copying of the entries, from which the layout knows its
  // values a year.
  image.records.assign(
      static_cast<size_t>(image.layout.years()) * static_cast<size_t>(image.layout.nnpy()), 0.0f);
  // Packed matrices get their own files beside the VAM file, over its years.
  for (size_t i = 0; i < image.layout.entries.size(); ++i) {
    const VamEntrySpec& e = image.layout.entries[i];
    // Only type 'p' has a file of its own; the values of the other types live in image.records.
    if (e.type != 'p') continue;
    PackedMatrixSpec spec;
    spec.title = e.name;
    spec.firstYear = layout.firstYear;
    spec.lastYear = layout.lastYear;
    spec.rows = e.rows;
    spec.cols = e.cols;
    // One block of rows times cols zeros for each year. An 8 by 8 matrix over 2010 to 2035 gets 26
    // blocks of 64 values. The cast on the rows makes the product a size_t before it can overflow
    // an int.
    spec.values.assign(static_cast<size_t>(image.layout.years()),
                       std::vector<float>(static_cast<size_t>(e.rows) * e.cols, 0.0f));
    image.packed[static_cast<int>(i)] = std::move(spec);
  }
  // The data files start at argument 2, after FILE and LAYOUT. They are applied once the records
  // and packed matrices have their full size, since they only fill in values that already have a
  // place.
  if (int status = ApplyVamCsvFiles(inv, 2, &image); status != kOk) return status;
  PendingFiles files;
  AddVamImage(&files, path, image);
  return CommitFiles(&files);
}

// Reads the whole file, changes it in memory and writes it anew, which is why values the CSV does
// not name are kept. The lock is taken before the read: two imports into one file would otherwise
// both start from the old contents, and the second commit would drop the changes of the first.
int VamImport(const Invocation& inv) {
  const std::string path = VamPath(inv.args[0]);
  StoreLocks locks;
  if (int status = LockForWriting({path}, &locks); status != kOk) return status;
  VamImage image;
  std::string err;
  if (!ReadVamImage(path, &image, &err)) return Failure(err);
  if (int status = ApplyVamCsvFiles(inv, 1, &image); status != kOk) return status;
  PendingFiles files;
  AddVamImage(&files, path, image);
  return CommitFiles(&files);
}

// Asks ReadVamImage for the layout alone, as the listing shows no values. It takes no lock, since
// it writes nothing.
int VamList(const Invocation& inv) {
  const std::string path = VamPath(inv.args[0]);
  VamImage image;
  std::string err;
  if (!ReadVamImage(path, &image, &err, VamRead::kLayout)) return Failure(err);
  const VamLayout& l = image.layout;
  std::printf("%s: %s\nyears %d-%d, %zu entries, %d values a year\n", path.c_str(),
              ListedTitle(l.title).c_str(), image.firstYear(), image.lastYear(), l.entries.size(),
              l.nnpy());
  if (!l.packedNames.empty()) {
    std::printf("packed files:");
    // Packed files are numbered from 0, unlike the entries in the table below, which count from 1.
    // The number is the one a packed entry gives in its lags column.
    for (size_t k = 0; k < l.packedNames.size(); ++k)
      std::printf(" %zu=%s", k, l.packedNames[k].c_str());
    std::printf("\n");
  }
  std::vector<std::vector<std::string>> rows = {
      {"#", "name", "rows", "cols", "lags", "type", "row stub", "column stub"}};
  for (size_t i = 0; i < l.entries.size(); ++i) {
    const VamEntrySpec& e = l.entries[i];
    rows.push_back({std::to_string(i + 1), e.name, std::to_string(e.rows), std::to_string(e.cols),
                    std::to_string(e.lags), std::string(1, e.type), e.rowStub, e.colStub});
  }
  // The listed columns, counted from 0, are the ones that hold text: name, type, row stub and
  // column stub.
  std::printf("%s", FormatTable(rows, {1, 5, 6, 7}).c_str());
  return kOk;
}

// One column group of a show table: a name with an optional ":K" or ":R:C" or ":sum".
struct ShowColumn {
  // Heads the column in the table; with --growth PrintShowTable adds " %" to it.
  std::string heading;
  std::vector<float> values;  // one per year from..to; the missing value where there is none
};

// Parses an element number that must lie in 1..hi, both ends included. On failure the message
// quotes the whole argument as well as the bad part, because one command may name several items.
int ParseIndex(const Command& c, const std::string& spec, const std::string& text, long hi,
               long* value) {
  if (!ParseInteger(text, 1, hi, value))
    return UsageError(
        c, "in " + spec + ": " + text + " is not a number from 1 to " + std::to_string(hi));
  return kOk;
}

// The show table: a line per year from..to; `first` is the year of each
// column's first value (the year before `from` when there is one and growth
// rates are asked for). With `growth` each value is the percent change from
// the year before.
int PrintShowTable(const Invocation& inv, int first, int from, int to,
                   const std::vector<ShowColumn>& columns) {
  int decimals;
  // A negative number of decimals stands for "not given". Plain values pass it on to TableNumber,
  // while growth rates replace it with one decimal.
  if (Decimals(inv, &decimals) != kOk) return kUsage;
  const bool growth = inv.has("growth");
  if (growth && decimals < 0) decimals = 1;
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>{"year"});
  for (const ShowColumn& col : columns) rows[0].push_back(col.heading + (growth ? " %" : ""));
  for (int y = from; y <= to; ++y) {
    std::vector<std::string> row = {std::to_string(y)};
    for (const ShowColumn& col : columns) {
      // Position 0 of a column belongs to year `first`, not to `from`. With from 2012 and first
      // 2011, the line for 2012 reads position 1 and finds the year before at position 0. Each
      // column must hold a value for every year from `first` to `to`, as this access is not
      // checked.
      size_t at = static_cast<size_t>(y - first);
      float v = col.values[at];
      if (growth) {
        // When the table starts at the store's first year there is no year before, so the first
        // line shows "-". The same happens when either value is missing or the earlier one is 0,
        // which would divide by zero. Otherwise 105 after 100 gives (1.05 - 1) * 100, shown as
        // 5.0.
        float before = y > first ? col.values[at - 1] : kMissingValue;
        bool none = IsMissingValue(v) || IsMissingValue(before) || before == 0;
        row.push_back(none ? "-" : TableNumber((v / double{before} - 1) * 100, decimals));
        continue;
      }
      row.push_back(IsMissingValue(v) ? "-" : TableNumber(v, decimals));
    }
    rows.push_back(std::move(row));
  }
  std::printf("%s", FormatTable(rows).c_str());
  return kOk;
}

// The sector titles for a show table: from --sectors, else from the
// "sectors.ttl" beside `file` when there is one, else none.
int ShowSectors(const Invocation& inv, const std::string& file, std::vector<SectorTitle>* titles) {
  std::string err;
  // A file named with --sectors must read, and the one beside the store is then not looked at.
  // Without the option, an absent sectors.ttl is no error: `titles` stays empty and the callers
  // fall back to numbers. One that exists but does not read still fails.
  if (inv.has("sectors")) {
    if (!ReadSectorTitles(inv.get("sectors"), titles, &err)) return Failure("--sectors: " + err);
    return kOk;
  }
  const std::string beside = SectorTitlesBeside(file);
  if (FileExists(beside) && !ReadSectorTitles(beside, titles, &err)) return Failure(err);
  return kOk;
}

// Resolves each WHAT to one or more columns: first as an entry of the VAM file, then as a series
// of the companion bank. The table is printed after all of them resolve, so a wrong name prints no
// partial table.
int VamShow(const Invocation& inv) {
  const Command& c = *inv.command;
  const std::string path = VamPath(inv.args[0]);
  VamImage image;
  std::string err;
  if (!ReadVamImage(path, &image, &err)) return Failure(err);
  int from, to, decimals;
  if (YearRange(inv, image.firstYear(), image.lastYear(), &from, &to) != kOk) return kUsage;
  if (Decimals(inv, &decimals) != kOk) return kUsage;
  // Growth needs the value before the first line shown, so the columns start a year early if the
  // file has that year. With --from 2012 in a file that starts in 2010 `first` is 2011; with
  // --from 2010 it stays 2010.
  const int first = inv.has("growth") && from > image.firstYear() ? from - 1 : from;
  std::vector<SectorTitle> titles;
  if (int status = ShowSectors(inv, path, &titles); status != kOk) return status;
  // Element k (from 1) of a line of `count` values: its sector's name when
  // the line has one value per sector, else its number.
  auto label = [&](int count, long k) {
    // The size of the title list is what decides whether a line runs over sectors: with 8 titles
    // an 8-element vector gets names, and a 5-element one numbers.
    return titles.size() == static_cast<size_t>(count) ? titles[static_cast<size_t>(k - 1)].name
                                                       : std::to_string(k);
  };
  // K of NAME:K, a number or a sector's name.
  auto index = [&](const std::string& spec, const std::string& text, int count, long* k) {
    if (titles.size() != static_cast<size_t>(count)) return ParseIndex(c, spec, text, count, k);
    // The name is tried before the number, so a sector whose name is itself a number wins over the
    // position of that number. FindSector gives a position from 1, and a result that is not
    // positive is then overwritten by ParseInteger or reported.
    if ((*k = FindSector(titles, text)) > 0 || ParseInteger(text, 1, count, k)) return kOk;
    return UsageError(c, "in " + spec + ": " + text + " is neither a number from 1 to " +
                             std::to_string(count) + " nor the name of a sector");
  };
  VeskBankImage companion;
  bool haveCompanion = false;
  const std::string companionBase = CompanionBase(path);
  // The companion is optional, but one that is there has to read: a failure ends the command even
  // if each name given is an entry of the VAM file.
  if (FileExists(companionBase + ".bnk")) {
    if (!ReadVeskBankImage(companionBase, &companion, &err)) return Failure(err);
    haveCompanion = true;
  }
  const VamLayout& l = image.layout;
  std::vector<ShowColumn> columns;
  for (size_t a = 1; a < inv.args.size(); ++a) {
    const std::string& spec = inv.args[a];
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      // Splits at each colon: "AM:1:2" becomes "AM", "1" and "2". At the last part `colon` is
      // npos, and substr clips the huge length to the end of the string. A trailing colon gives an
      // empty last part, which is not dropped.
      size_t colon = spec.find(':', start);
      parts.push_back(spec.substr(start, colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    if (parts.size() > 3 || parts[0].empty())
      return UsageError(c, "cannot read " + spec + ": give NAME, NAME:K, NAME:R:C or NAME:sum");
    // An entry of the VAM file hides a series of the same name in the companion bank, as the bank
    // is searched only when this finds nothing.
    int entry = l.find(parts[0]);
    if (entry < 0) {
      int s = haveCompanion ? FindSeries(companion, parts[0]) : -1;
      // A series has one value a year, so it has no element, row or sum to choose.
      if (s >= 0 && parts.size() > 1)
        return UsageError(
            c, parts[0] + " is a series of " + companionBase + ".bnk: give " + parts[0] + " alone");
      if (s < 0)
        return Failure(
            path + " has no entry named " + parts[0] +
            (haveCompanion ? " and " + companionBase + ".bnk no series of that name" : ""));
      ShowColumn col{parts[0], {}};
      const VeskSeriesImage& series = companion.series[static_cast<size_t>(s)];
      for (int y = first; y <= to; ++y) {
        // The series counts its values from the bank's base year, which need not be the first year
        // of the VAM file. Years before the base year or past the stored values become missing, so
        // this column keeps the same length as the others.
        size_t at = static_cast<size_t>(y - companion.baseYear);
        col.values.push_back(y >= companion.baseYear && at < series.values.size()
                                 ? series.values[at]
                                 : kMissingValue);
      }
      columns.push_back(std::move(col));
      continue;
    }
    const VamEntrySpec& e = l.entries[static_cast<size_t>(entry)];
    EntryShape shape;
    // The shape gives the entry's own years, its number of lines and the width of a line. The
    // lines below rely on it instead of on the layout's rows and columns.
    image.shape(entry, &shape);
    // Value k (from 0) of line `line` in year y; missing outside the entry's years.
    auto value = [&](int y, int line, int k) {
      if (y < shape.firstYear || y > shape.lastYear) return kMissingValue;
      return image.values(entry, y, line)[k];
    };
    // Fills a column from `first` to `to`, the span PrintShowTable expects, and moves it to the
    // end of the table. Columns thus appear in the order of the arguments.
    auto addColumn = [&](const std::string& heading, int line, int k) {
      ShowColumn col{heading, {}};
      for (int y = first; y <= to; ++y) col.values.push_back(value(y, line, k));
      columns.push_back(std::move(col));
    };
    // This test comes before any lookup by sector, so "sum" in this place always means the total.
    if (parts.size() == 2 && parts[1] == "sum") {
      if (shape.matrix)
        return UsageError(c, e.name + " is a matrix: :sum adds a vector's elements");
      ShowColumn col{spec, {}};
      for (int y = first; y <= to; ++y) {
        // The total is built in double to keep the rounding of many float additions small, and
        // narrowed once at the end. For a year outside the entry's span the total would be made of
        // missing values, so it is discarded and the year marked missing.
        double s = 0;
        for (int k = 0; k < shape.width; ++k) s += value(y, 1, k);
        col.values.push_back(y < shape.firstYear || y > shape.lastYear ? kMissingValue
                                                                       : static_cast<float>(s));
      }
      columns.push_back(std::move(col));
      continue;
    }
    if (!shape.matrix) {
      if (parts.size() == 3)
        return UsageError(c, e.name + " is a vector: give " + e.name + " or " + e.name + ":K");
      if (parts.size() == 1) {
        // `k` counts from 1 for the label and is passed on as k - 1 for the position in the line.
        for (int k = 1; k <= shape.width; ++k)
          addColumn(e.name + ":" + label(shape.width, k), 1, k - 1);
        continue;
      }
      long k;
      if (index(spec, parts[1], shape.width, &k) != kOk) return kUsage;
      addColumn(e.name + ":" + label(shape.width, k), 1, static_cast<int>(k - 1));
      continue;
    }
    // A matrix name alone is refused instead of being spread over rows times cols columns.
    if (parts.size() == 1)
      return UsageError(c, e.name + " is a matrix: give a row (" + e.name + ":1) or an element (" +
                               e.name + ":1:2)");
    long r;
    // The row is checked against the number of lines and the column, further down, against the
    // width. For a matrix that is not square these limits differ, and a sector name may work for
    // one of them and not for the other.
    if (index(spec, parts[1], shape.lines, &r) != kOk) return kUsage;
    const std::string row = e.name + ":" + label(shape.lines, r) + ":";
    // Two parts show the whole row, a column for each element, headed like "AM:1:1", "AM:1:2" or
    // with sector names in place of the numbers.
    if (parts.size() == 2) {
      for (int k = 1; k <= shape.width; ++k)
        addColumn(row + label(shape.width, k), static_cast<int>(r), k - 1);
      continue;
    }
    long k;
    if (index(spec, parts[2], shape.width, &k) != kOk) return kUsage;
    addColumn(row + label(shape.width, k), static_cast<int>(r), static_cast<int>(k - 1));
  }
  return PrintShowTable(inv, first, from, to, columns);
}

// Writes the chosen entries and years as CSV.
int VamExport(const Invocation& inv) {
  const std::string path = VamPath(inv.args[0]);
  VamImage image;
  std::string err;
  if (!ReadVamImage(path, &image, &err)) return Failure(err);
  int from, to;
  if (YearRange(inv, image.firstYear(), image.lastYear(), &from, &to) != kOk) return kUsage;
  // Stays empty when no name is given, which VamCsvTo takes as a request for all entries. A name
  // that is not found fails before any output is made.
  std::vector<int> entries;
  for (size_t a = 1; a < inv.args.size(); ++a) {
    int e = image.layout.find(inv.args[a]);
    if (e < 0) return Failure(path + " has no entry named " + inv.args[a]);
    entries.push_back(e);
  }
  // The CSV goes out through `put` in pieces, so a large file is not first built as one string.
  // The lambda borrows the local variables by reference, so it must not be kept beyond this call.
  auto produce = [&](const std::function<bool(const std::string&)>& put) {
    return VamCsvTo(image, entries, from, to, put);
  };
  return EmitPieces(inv, produce, "name,year,row", "a CSV export of a VAM file");
}

// ---------------------------------------------------------------- bank

int BankCreate(const Invocation& inv) {
  const Command& c = *inv.command;
  const std::string base = BankBaseName(inv.args[0]);
  if (!inv.has("base-year")) return UsageError(c, "--base-year is required");
  StoreLocks locks;
  // The lock names only the .bnk file and stands for the pair; BankImport locks the same name, so
  // the two commands exclude each other.
  if (int status = LockForWriting({base + ".bnk"}, &locks); status != kOk) return status;
  {
    std::string err;
    if (!MayCreate(inv, {base + ".bnk", base + ".ind"}, &err)) return Failure(err);
  }
  if (!inv.has("periods")) return UsageError(c, "--periods is required");
  long baseYear = 0, periods = 0;
  // The limits also keep both numbers within the int16_t fields of the bank, so the casts below
  // lose nothing.
  if (IntegerOption(inv, "base-year", 1900, 9999, &baseYear) != kOk) return kUsage;
  if (IntegerOption(inv, "periods", 1, 5000, &periods) != kOk) return kUsage;
  std::string title = inv.get("title");
  // The writer would cut a longer title to 79 characters without a word, so it is refused here.
  if (title.size() > 79) return UsageError(c, "--title has more than 79 characters");
  VeskBankImage bank;
  bank.baseYear = static_cast<int16_t>(baseYear);
  bank.firstPeriod = 1;
  bank.periods = static_cast<int16_t>(periods);
  bank.title = title;
  if (int status = ApplyCsvFiles(inv, 1, &bank, ApplyBankCsv); status != kOk) return status;
  PendingFiles files;
  files.Add(base + ".bnk", VeskBankBytes(bank));
  files.Add(base + ".ind", VeskIndexBytes(bank));
  return CommitFiles(&files);
}

// Reads the bank, applies the CSV files in memory and writes both files anew. The index is
// rewritten together with the values because new series add names to it.
int BankImport(const Invocation& inv) {
  const std::string base = BankBaseName(inv.args[0]);
  StoreLocks locks;
  if (int status = LockForWriting({base + ".bnk"}, &locks); status != kOk) return status;
  VeskBankImage bank;
  std::string err;
  if (!ReadVeskBankImage(base, &bank, &err)) return Failure(err);
  // New series go to the end, so after the import the positions from `held` on are exactly the
  // ones added.
  const size_t held = bank.series.size();
  if (int status = ApplyCsvFiles(inv, 1, &bank, ApplyBankCsv); status != kOk) return status;
  PendingFiles files;
  files.Add(base + ".bnk", VeskBankBytes(bank));
  files.Add(base + ".ind", VeskIndexBytes(bank));
  // The note about added series comes after the commit, so it is not printed for a bank that could
  // not be written.
  if (int status = CommitFiles(&files); status != kOk) return status;
  // New series are appended; said, since a misspelt name makes one too.
  if (bank.series.size() > held) {
    std::string names;
    for (size_t k = held; k < bank.series.size(); ++k)
      names += (k == held ? "" : ", ") + bank.series[k].name;
    std::printf("bank import: %s had no series %s; added\n", base.c_str(), names.c_str());
  }
  return kOk;
}

int BankList(const Invocation& inv) {
  const std::string base = BankBaseName(inv.args[0]);
  VeskBankImage bank;
  std::string err;
  if (!ReadVeskBankImage(base, &bank, &err)) return Failure(err);
  std::printf("%s: %s\nbase year %d, %d observations per series, %zu series\n", base.c_str(),
              ListedTitle(bank.title).c_str(), bank.baseYear, bank.periods, bank.series.size());
  std::vector<std::vector<std::string>> rows = {{"#", "name", "frequency", "values"}};
  for (size_t k = 0; k < bank.series.size(); ++k) {
    const VeskSeriesImage& s = bank.series[k];
    // Finds the first and the last observation that is not missing; gaps between them are not
    // shown. With base year 1990 and values at positions 2 to 9 the column reads "1992-1999", and
    // a series without values reads "none".
    int first = -1, last = -1;
    for (size_t v = 0; v < s.values.size(); ++v) {
      if (IsMissingValue(s.values[v])) continue;
      if (first < 0) first = static_cast<int>(v);
      last = static_cast<int>(v);
    }
    std::string years = first < 0 ? "none"
                                  : std::to_string(bank.baseYear + first) + "-" +
                                        std::to_string(bank.baseYear + last);
    rows.push_back({std::to_string(k + 1), s.name, std::to_string(s.frequency), years});
  }
  std::printf("%s", FormatTable(rows, {1, 3}).c_str());
  return kOk;
}

// Turns the names from argument 1 on into positions in the bank, in the order given and with
// repeats kept. Without names the list stays empty, which BankExport passes on to BankCsv to mean
// every series.
int SeriesArguments(const Invocation& inv, const VeskBankImage& bank, const std::string& base,
                    std::vector<int>* series) {
  for (size_t a = 1; a < inv.args.size(); ++a) {
    int s = FindSeries(bank, inv.args[a]);
    if (s < 0) return Failure(base + ".bnk has no series named " + inv.args[a]);
    series->push_back(s);
  }
  return kOk;
}

// A series of a family NAME1..NAMEn with one series per sector (n the number
// of sectors) is shown with its sector's name: "out3 (manufacturing)".
std::string SeriesHeading(const VeskBankImage& bank, const std::vector<SectorTitle>& titles,
                          const std::string& name) {
  // `digits` is where the trailing number starts. For "out3" it is 3, leaving the stem "out" and
  // the number 3. A name made of digits alone gives 0, because npos + 1 wraps around, and a name
  // without a trailing number gives its own length; both are returned as they are.
  size_t digits = name.find_last_not_of("0123456789") + 1;
  long k = 0;
  if (titles.empty() || digits == 0 || digits == name.size() ||
      !ParseInteger(name.substr(digits), 1, static_cast<long>(titles.size()), &k))
    return name;
  // The number alone proves little, as a name may just happen to end in one. With 8 titles, out1
  // to out8 must all be in the bank before "out3" gets the third sector's name.
  for (size_t j = 1; j <= titles.size(); ++j)
    if (FindSeries(bank, name.substr(0, digits) + std::to_string(j)) < 0) return name;
  return name + " (" + titles[static_cast<size_t>(k - 1)].name + ")";
}

int BankShow(const Invocation& inv) {
  const std::string base = BankBaseName(inv.args[0]);
  VeskBankImage bank;
  std::string err;
  if (!ReadVeskBankImage(base, &bank, &err)) return Failure(err);
  int from, to;
  // The last year is the base year plus the periods less one: 1990 with 30 periods ends in 2019. A
  // count of 0 is treated as 1, so that the range does not end before it begins.
  int last = bank.baseYear + (bank.periods > 0 ? bank.periods : 1) - 1;
  if (YearRange(inv, bank.baseYear, last, &from, &to) != kOk) return kUsage;
  const int first = inv.has("growth") && from > bank.baseYear ? from - 1 : from;
  std::vector<int> series;
  if (int status = SeriesArguments(inv, bank, base, &series); status != kOk) return status;
  std::vector<SectorTitle> titles;
  if (int status = ShowSectors(inv, base + ".bnk", &titles); status != kOk) return status;
  std::vector<ShowColumn> columns;
  for (int s : series) {
    const VeskSeriesImage& image = bank.series[static_cast<size_t>(s)];
    ShowColumn col{SeriesHeading(bank, titles, image.name), {}};
    for (int y = first; y <= to; ++y) {
      // `first` is meant to be no earlier than the base year, so position 0 is the base year's
      // value. Years past the values a series holds are shown as missing.
      size_t at = static_cast<size_t>(y - bank.baseYear);
      col.values.push_back(at < image.values.size() ? image.values[at] : kMissingValue);
    }
    columns.push_back(std::move(col));
  }
  return PrintShowTable(inv, first, from, to, columns);
}

// Uses the same year range as BankShow. Unlike VamExport it builds the CSV as a whole before Emit
// gets it.
int BankExport(const Invocation& inv) {
  const std::string base = BankBaseName(inv.args[0]);
  VeskBankImage bank;
  std::string err;
  if (!ReadVeskBankImage(base, &bank, &err)) return Failure(err);
  int from, to;
  int last = bank.baseYear + (bank.periods > 0 ? bank.periods : 1) - 1;
  if (YearRange(inv, bank.baseYear, last, &from, &to) != kOk) return kUsage;
  std::vector<int> series;
  if (int status = SeriesArguments(inv, bank, base, &series); status != kOk) return status;
  return Emit(inv, BankCsv(bank, series, from, to), "year", "a CSV export of a bank");
}

// ---------------------------------------------------------------- fix banks and groups

int FixBankCreate(const Invocation& inv) {
  std::string name = inv.args[0];
  // The ending is added only when it is not there yet: "fixes" and "fixes.fin" name the same file.
  // The size test comes first because the subtraction would wrap around for a name shorter than
  // four characters.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".fin") != 0) name += ".fin";
  VamImage image;
  std::string err;
  if (!MayCreate(inv, {name}, &err)) return Failure(err);
  // The fix bank needs only the number of entries, so the values of the VAM file are not asked
  // for. The bank fits this file's directory and has to be made again if the number of entries
  // changes.
  if (!ReadVamImage(VamPath(inv.args[1]), &image, &err, VamRead::kLayout)) return Failure(err);
  PendingFiles files;
  files.Add(name, EncodeEmptyFixBank(static_cast<int>(image.layout.entries.size())));
  return CommitFiles(&files);
}

// A file as EncodeGroups writes it: the full head table, and the end offset
// after the count giving the file's size.
bool IsGroupsFile(const std::vector<uint8_t>& head, uint64_t size) {
  // The size must cover the 6 bytes of count and offset plus 4 bytes for each possible group. The
  // end offset is read at byte 2, after the 2-byte count. A negative offset turns into a huge
  // unsigned number and so cannot equal the size.
  return size >= 6 + 4 * static_cast<uint64_t>(kMaxGroupDefns) && head.size() >= 6 &&
         static_cast<uint64_t>(GetI32(head.data() + 2)) == size;
}

int GroupsCompile(const Invocation& inv) {
  // Stays 0 without --sectors, and ParseGroupList then has no upper limit to hold the sectors to.
  long sectors = 0;
  if (IntegerOption(inv, "sectors", 1, 32767, &sectors) != kOk) return kUsage;
  std::string text, err;
  if (!ReadWholeFile(inv.args[0], &text, &err)) return Failure(err);
  std::vector<GroupDefinition> groups;
  if (!ParseGroupList(text, inv.args[0], static_cast<int>(sectors), &groups, &err))
    return Failure(err);
  const std::string output = inv.get("output", "groups.bin");
  // A file named groups.bin is the run's groups file, damaged or not: making it
  // again is how a damaged one is mended.
  const size_t slash = output.find_last_of('/');
  // Compares the whole file name after the last slash, so "run/groups.bin" matches and
  // "mygroups.bin" does not.
  const bool groupsBin = output.compare(slash == std::string::npos ? 0 : slash + 1,
                                        std::string::npos, "groups.bin") == 0;
  // Any other name given with --output might be a file of another kind typed by mistake, so one
  // that exists must look like a groups file before it is replaced.
  if (!groupsBin && !MayReplaceOutput(output, IsGroupsFile, "a groups file", "--output", &err))
    return Failure(err);
  PendingFiles files;
  files.Add(output, EncodeGroups(groups));
  return CommitFiles(&files);
}

// The table that parsing, help and dispatch share, so a new command needs just an entry here. An
// entry holds the group, the name, the synopsis, the summary, the longer help, the options with
// whether each takes a value, the least and the greatest number of arguments, and the handler.
const std::vector<Command>& Commands() {
  // Built on the first call and kept for the rest of the run, so the references handed out stay
  // valid. The order is the one the overview prints. ~size_t{0} means no upper limit on arguments.
  // The least number matters to the handlers, which index inv.args without a check of their own:
  // VamCreate reads args[0] and args[1] and so needs 2. An empty name marks a command of a single
  // word, such as "replicate".
  static const std::vector<Command> commands = {
      {"vam",
       "create",
       "FILE LAYOUT [DATA.csv...] [--replace]",
       "Create a VAM file from a text layout and data in CSV.",
       "\nLAYOUT lists the title, the first and last year and one line per entry:\n"
       "  title \"Sample economy\"\n"
       "  years 2010 2035\n"
       "  # name rows cols lags type [row-stub [column-stub]]\n"
       "  out    8    1    0    v    sectors\n"
       "  AM     8    8    0    m    sectors  sectors\n"
       "Type v is a vector, p a packed matrix (its lags number a \"packed FILE\" line; the\n"
       "file is written beside FILE), any other letter a matrix. Values not given are 0.\n"
       "DATA.csv files have the header name,year,row,1,2,...: each line gives one\n"
       "vector (row left empty) or one matrix row for one year.\n"
       "FILE gets \".vam\" when its name has no '.'.\n"
       "A FILE that is there already is replaced only with --replace.\n",
       {{"replace", false}},
       2,
       ~size_t{0},
       VamCreate},
      {"vam",
       "import",
       "FILE DATA.csv...",
       "Put CSV values into an existing VAM file.",
       "\nThe CSV layout is that of 'vam create'; values not named are kept.\n"
       "Nothing is changed when any line is malformed.\n",
       {},
       2,
       ~size_t{0},
       VamImport},
      {"vam", "list", "FILE", "List the directory of a VAM file.", "", {}, 1, 1, VamList},
      {"vam",
       "show",
       "FILE WHAT... [--from YEAR] [--to YEAR] [--decimals N] [--growth] [--sectors FILE]",
       "Show values of a VAM file by year as a table.",
       "\nWHAT is one of\n"
       "  NAME        every element of a vector, or a series of the companion bank\n"
       "              (FILE's base name with .bnk and .ind)\n"
       "  NAME:K      element K of a vector, or row K of a matrix\n"
       "  NAME:R:C    row R, column C of a matrix\n"
       "  NAME:sum    the sum of a vector's elements\n"
       "Missing values show as '-'. Without --decimals six significant digits are shown.\n"
       "A vector with one element per sector is labelled with the sector names of\n"
       "--sectors FILE or of the sectors.ttl beside FILE; K may then be a name too.\n"
       "--growth shows the percent change from the year before (one decimal).\n",
       {{"from", true}, {"to", true}, {"decimals", true}, {"growth", false}, {"sectors", true}},
       2,
       ~size_t{0},
       VamShow},
      {"vam",
       "export",
       "FILE [NAME...] [--from YEAR] [--to YEAR] [--output OUT.csv]",
       "Write the values of a VAM file as CSV.",
       "\nThe CSV layout is that of 'vam create'; 'vam import' reads it back exactly.\n"
       "Without NAMEs every entry is written; without --output, to standard output.\n",
       {{"from", true}, {"to", true}, {"output", true}},
       1,
       ~size_t{0},
       VamExport},
      {"bank",
       "create",
       "NAME --base-year YEAR --periods N [--title TEXT] [DATA.csv...] [--replace]",
       "Create a Vesk bank (NAME.bnk and NAME.ind), optionally with series from CSV.",
       "\nN is the number of observations per series (years from the base year).\n"
       "DATA.csv files have the header year,SERIES,SERIES,...: one column per series,\n"
       "one line per year with a field for each. An empty field is a missing value.\n"
       "A bank that is there already is replaced only with --replace.\n",
       {{"base-year", true}, {"periods", true}, {"title", true}, {"replace", false}},
       1,
       ~size_t{0},
       BankCreate},
      {"bank",
       "import",
       "NAME DATA.csv...",
       "Put series from CSV into an existing Vesk bank.",
       "\nThe CSV layout is that of 'bank create'. Series not in the bank are added;\n"
       "years not given are kept. Nothing is changed when any line is malformed.\n",
       {},
       2,
       ~size_t{0},
       BankImport},
      {"bank", "list", "NAME", "List the series of a Vesk bank.", "", {}, 1, 1, BankList},
      {"bank",
       "show",
       "NAME SERIES... [--from YEAR] [--to YEAR] [--decimals N] [--growth] [--sectors FILE]",
       "Show series of a Vesk bank by year as a table.",
       "\nMissing values show as '-'. Without --decimals six significant digits are shown.\n"
       "A series of a family NAME1..NAMEn with one series per sector is labelled with\n"
       "its sector's name from --sectors FILE or the sectors.ttl beside the bank.\n"
       "--growth shows the percent change from the year before (one decimal).\n",
       {{"from", true}, {"to", true}, {"decimals", true}, {"growth", false}, {"sectors", true}},
       2,
       ~size_t{0},
       BankShow},
      {"bank",
       "export",
       "NAME [SERIES...] [--from YEAR] [--to YEAR] [--output OUT.csv]",
       "Write series of a Vesk bank as CSV.",
       "\nThe CSV layout is that of 'bank create'; 'bank import' reads it back exactly.\n"
       "Without SERIES every series is written; without --output, to standard output.\n",
       {{"from", true}, {"to", true}, {"output", true}},
       1,
       ~size_t{0},
       BankExport},
      {"fixbank",
       "create",
       "NAME VAMFILE [--replace]",
       "Write an empty vector fix bank NAME.fin for a VAM file.",
       "\nThe bank holds no fixes and one head entry per entry of VAMFILE's directory.\n"
       "A NAME.fin that is there already is replaced only with --replace.\n",
       {{"replace", false}},
       2,
       2,
       FixBankCreate},
      FixBankCompileCommand(),
      FixBankListCommand(),
      MacroFixCompileCommand(),
      MacroFixListCommand(),
      {"groups",
       "compile",
       "LIST [--output FILE] [--sectors N]",
       "Compile a text list of named sector groups into groups.bin.",
       "\nLIST has one group a line, a name, a colon and sectors or ranges:\n"
       "  goods:   1-3\n"
       "  energy:  2, 4\n"
       "The output is groups.bin unless --output names another file. With --sectors\n"
       "every sector must lie in 1..N.\n",
       {{"output", true}, {"sectors", true}},
       1,
       1,
       GroupsCompile},
      GenerateCommand(),
      {"replicate",
       "",
       "RUNDIR --runs N [--seed S] [--jobs J] [--out DIR]\n"
       "           [--config FILE] [--kivo PATH] [--emit-jobs FILE | --only K]",
       "Run N replications of a stochastic run, each with its own seed and stores.",
       "\nRUNDIR's configuration (kivo.cfg, or --config FILE) must draw coefficients:\n"
       "line 14 (stochastic runs) not 0 and line 16 (draw coefficients) y. Replication K\n"
       "gets a copy of RUNDIR's inputs in DIR/rep-000K (DIR is RUNDIR-replications\n"
       "unless --out names it) and runs 'kivo FILE --seed S+K --no-backup' there (S is\n"
       "0 unless --seed gives it), its output in kivo.log; a complete one receives the\n"
       "marker replication.done and is skipped when the command runs again. J\n"
       "replications run at a time (all processors unless --jobs gives J). A store\n"
       "that holds the results of RUNDIR's last run (kivo-run.json) is taken from its\n"
       ".bak (or .orig), the copy that run started from. RUNDIR is only read.\n"
       "--kivo names the kivo program when it is not beside kivo-data.\n"
       "--emit-jobs FILE runs nothing: it writes one shell command line per\n"
       "replication for another engine (GNU parallel, a Slurm job array); each line\n"
       "runs one replication (--only K).\n",
       {{"runs", true},
        {"seed", true},
        {"jobs", true},
        {"out", true},
        {"config", true},
        {"kivo", true},
        {"emit-jobs", true},
        {"only", true}},
       1,
       1,
       ReplicateCommand},
      {"summarize",
       "",
       "DIR [--series LIST] [--csv FILE] [--html FILE] [--xlsx FILE] [--baseline RUN]",
       "Mean, standard deviation and 5/50/95th percentiles of replications by year.",
       "\nReads the complete replications in DIR (made by 'kivo-data replicate') and,\n"
       "for every chosen series and year of the run, gives the number of values, their\n"
       "mean, standard deviation and 5th, 50th and 95th percentiles (interpolated\n"
       "between the nearest ranks). LIST separates by commas macro series of the run's\n"
       "macro bank and vectors of its VAM file (NAME for every element, NAME:K, NAME:sum);\n"
       "without it every series of the macro bank is summarized. The result is a table\n"
       "on standard output, or CSV in --csv FILE; --html FILE draws a fan chart per\n"
       "series with a table of its percentiles by year; --xlsx FILE writes a workbook\n"
       "of the CSV's rows and a sheet with a chart per series. --baseline RUN (a run\n"
       "folder, or a configuration file in one) adds that run's values, for example\n"
       "the deterministic run's, as a column and a line.\n"
       "The same replications give the same bytes, whatever ran them and in which\n"
       "order.\n",
       {{"series", true}, {"csv", true}, {"html", true}, {"xlsx", true}, {"baseline", true}},
       1,
       1,
       SummarizeCommand},
      ResultsCommand(),
      ReportCommand(),
      CompareCommand(),
      ShockCommand(),
      MultipliersCommand(),
      IoAnalysisCommand(),
      RestoreCommand(),
      TargetCommand(),
      FitCommand(),
  };
  return commands;
}

// Runs one command on the arguments that follow its name. An allocation that
// fails (a model larger than the memory the system gives) ends the command
// with a message and status 1 instead of an abort; a store or output is put
// in place only once it is written whole, so none is left half written.
int RunCommand(const Command& c, int argc, char** argv) {
  // `argv` starts at the first word after the command's name. A request for help ends here, before
  // the handler can touch a file.
  Invocation inv;
  bool help = false;
  if (int status = ParseInvocation(c, argc, argv, &inv, &help); status != kOk) return status;
  if (help) {
    PrintHelp(c);
    return kOk;
  }
  // bad_alloc is the system refusing memory, and length_error a container asked for more than it
  // can ever hold. Both handlers are empty on purpose: control falls through to the one message
  // below. Other exceptions are not caught here.
  try {
    return c.run(inv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::string name = c.group;
  // A command of a single word has an empty name and gets no trailing blank.
  if (*c.name) name += std::string(" ") + c.name;
  return Failure(name +
                 ": out of memory: the files need more memory than this process may use (see "
                 "ulimit -v); close other programs or raise the limit, and try again");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fflush(stdout);
    PrintOverview(stderr);
    return kUsage;
  }
  // From here on argv[1] is known to exist. The help words are tested before the table, so a group
  // could not be called "help".
  std::string group = argv[1];
  if (group == "--help" || group == "-h" || group == "help") {
    PrintOverview(stdout);
    return kOk;
  }
  bool known = false;
  for (const Command& c : Commands()) {
    // A command without a subcommand runs at once, and what follows its name, --help included,
    // goes to RunCommand. For the others the loop only notes that the group exists, which later
    // separates an unknown command from an unknown subcommand.
    if (group == c.group && !*c.name) return RunCommand(c, argc - 2, argv + 2);
    known = known || group == c.group;
  }
  if (!known) {
    std::fprintf(stderr, "kivo-data: unknown command '%s'\n\n", group.c_str());
    PrintOverview(stderr);
    return kUsage;
  }
  // The count is tested first because argv[2] is a null pointer when no subcommand was given, and
  // strcmp must not get that. Both cases print the same list, but a missing subcommand is an error
  // on stderr with kUsage, while asking for help is answered on stdout with kOk.
  if (argc < 3 || std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0) {
    FILE* out = argc < 3 ? stderr : stdout;
    std::fprintf(out, "usage:\n");
    for (const Command& c : Commands())
      if (group == c.group)
        std::fprintf(out, "  kivo-data %s %s %s\n", c.group, c.name, c.synopsis);
    return argc < 3 ? kUsage : kOk;
  }
  // Skips the program, the group and the subcommand, so the handler's own arguments start at argv
  // + 3.
  for (const Command& c : Commands())
    if (group == c.group && std::strcmp(argv[2], c.name) == 0)
      return RunCommand(c, argc - 3, argv + 3);
  // Reached only for a group that exists with a subcommand it does not have.
  std::fprintf(stderr, "kivo-data: unknown subcommand '%s %s'\n", group.c_str(), argv[2]);
  return kUsage;
}
