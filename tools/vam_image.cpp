/*
 * Turns VAM files and the packed matrices beside them into a VamImage in memory, and moves its
 * values to and from CSV text. ReadVamImage decodes the main file first, since the directory found
 * there names the packed files to load next. After that, shape and values hide whether an entry
 * lives in the year records or in a packed matrix, and both CSV functions reach the numbers
 * through them. Entries are indexed from 0, matrix rows from 1 and years by calendar number.
 */
#include "vam_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "file_util.h"
#include "store/bytes.h"

namespace {

constexpr size_t kTitleSize = 80;
constexpr size_t kPackedNameSize = 32;
constexpr size_t kStubSize = 30;
constexpr size_t kMaxPackedValues = 50000000;  // 200 MB of values

bool Fail(std::string_view fileName, std::string_view message, std::string* err) {
  *err = std::string(fileName) + ": " + std::string(message);
  return false;
}

}  // namespace

// Reads the header, then the directory, then the values at startpsn, and fills *image only when
// every check has passed, so a refused file leaves it as it was. Packed matrices are not loaded
// here.
bool DecodeVamFile(const std::vector<uint8_t>& bytes, std::string_view fileName, VamImage* image,
                   std::string* err) {
  ByteReader r(bytes);
  VamLayout layout;
  layout.firstYear = r.F32();
  layout.lastYear = r.F32();
  int32_t nnpy = r.I32();
  int32_t startpsn = r.I32();
  int16_t n = r.I16();
  layout.reserved = r.I16();
  int16_t m = r.I16();
  layout.title = r.Text(kTitleSize);
  if (r.failed) return Fail(fileName, "not a VAM file: the header is cut short", err);
  // Written as a negated condition so that NaN years, which fail every comparison, are refused as
  // well. The cap on the span bounds the later product of years and values.
  if (!(layout.firstYear >= 0 && layout.lastYear >= layout.firstYear &&
        layout.lastYear - layout.firstYear < 10000))
    return Fail(fileName, "not a VAM file: its years make no sense", err);
  if (n < 0) return Fail(fileName, "not a VAM file: negative number of entries", err);
  if (m < 0) m = 0;
  for (int k = 0; k < m; ++k) layout.packedNames.push_back(r.Text(kPackedNameSize));
  // One offset more than there are entries: the last is the length of the whole block of names.
  // With 3 entries there are 4 offsets.
  std::vector<uint16_t> nameOffsets(static_cast<size_t>(n) + 1);
  for (auto& o : nameOffsets) o = static_cast<uint16_t>(r.I16());
  layout.entries.resize(static_cast<size_t>(n));
  std::vector<int32_t> sizes(static_cast<size_t>(n));
  for (auto& s : sizes) s = r.I32();
  // The directory is stored field by field, all rows, then all columns and so on, so these loops
  // must keep their order and cannot be merged into one per entry.
  for (auto& e : layout.entries) e.rows = r.I16();
  for (auto& e : layout.entries) e.cols = r.I16();
  for (auto& e : layout.entries) e.lags = r.I16();
  for (auto& e : layout.entries) e.type = static_cast<char>(r.U8());
  size_t namesAt = r.pos();
  r.Skip(nameOffsets[static_cast<size_t>(n)]);
  for (auto& e : layout.entries) e.rowStub = r.Text(kStubSize);
  for (auto& e : layout.entries) e.colStub = r.Text(kStubSize);
  if (r.failed) return Fail(fileName, "not a VAM file: the directory is cut short", err);
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    VamEntrySpec& e = layout.entries[i];
    size_t at = nameOffsets[i];
    if (at >= nameOffsets[static_cast<size_t>(n)])
      return Fail(fileName, "not a VAM file: a name lies outside the names", err);
    const char* p = reinterpret_cast<const char*>(bytes.data() + namesAt + at);
    // A name ends at its zero byte or, without one, at the end of the block, so it is never read
    // past the names.
    e.name.assign(p, strnlen(p, nameOffsets[static_cast<size_t>(n)] - at));
    if (e.rows < 1 || e.cols < 1)
      return Fail(fileName, "entry " + e.name + " has no rows or no columns", err);
    // Values are addressed by rows and columns, so a size that differs from
    // their product (a packed matrix stores none here) is refused.
    if (e.type != 'p' && sizes[i] != static_cast<int32_t>(e.rows) * e.cols)
      return Fail(fileName,
                  "entry " + e.name + " holds " + std::to_string(sizes[i]) + " values but has " +
                      std::to_string(e.rows) + " rows and " + std::to_string(e.cols) + " columns",
                  err);
    // -1 stands for a size equal to rows times columns; another size can remain only on a packed
    // entry, as the test above refuses it elsewhere. A 3 by 4 entry with 12 values gives -1, a
    // packed one with 0 gives 0.
    e.size = sizes[i] == static_cast<int32_t>(e.rows) * e.cols ? -1 : sizes[i];
  }
  int64_t total = 0;  // summed wide, so that a hostile directory cannot overflow
  for (const VamEntrySpec& e : layout.entries)
    if (e.type != 'p') total += e.values();
  if (total != nnpy || layout.nnpy() != nnpy)
    return Fail(fileName, "not a VAM file: the record length does not match the entries", err);
  if (startpsn < static_cast<int32_t>(r.pos()))
    return Fail(fileName, "not a VAM file: the data area starts inside the directory", err);
  layout.title.resize(strnlen(layout.title.c_str(), layout.title.size()));
  size_t values = static_cast<size_t>(layout.years()) * static_cast<size_t>(nnpy);
  // Four bytes a float: 11 years of 500 values need 22000 bytes from startpsn on. Bytes beyond
  // that are ignored.
  if (bytes.size() < static_cast<size_t>(startpsn) + 4 * values)
    return Fail(fileName,
                "the data area is shorter than " + std::to_string(layout.years()) + " years of " +
                    std::to_string(nnpy) + " values",
                err);
  std::vector<float> records(values);
  const uint8_t* data = bytes.data() + startpsn;
  for (size_t k = 0; k < values; ++k) records[k] = GetF32(data + 4 * k);
  image->layout = std::move(layout);
  image->records = std::move(records);
  return true;
}

// Expands a sparse matrix into full rows. After the header come the numbers of stored cells per
// row, then their column numbers row by row, then the values, one year after another in that same
// cell order. *spec is set only on success.
bool DecodePackedMatrix(const std::vector<uint8_t>& bytes, std::string_view fileName,
                        PackedMatrixSpec* spec, std::string* err) {
  ByteReader r(bytes);
  PackedMatrixSpec out;
  out.title = r.Text(kTitleSize);
  out.firstYear = r.I16();
  out.lastYear = r.I16();
  r.Skip(2);
  out.rows = r.I16();
  out.cols = r.I16();
  out.firstRow = r.I16();
  out.firstCol = r.I16();
  int16_t lastRow = r.I16();
  int16_t lastCol = r.I16();
  int32_t stored = r.I32();
  r.Skip(17);
  if (r.failed) return Fail(fileName, "not a packed matrix: the header is cut short", err);
  out.title.resize(strnlen(out.title.c_str(), out.title.size()));
  if (out.lastYear < out.firstYear || out.rows < 0 || out.cols < 0 || stored < 0 ||
      lastRow - out.firstRow + 1 != out.rows || lastCol - out.firstCol + 1 != out.cols)
    return Fail(fileName, "not a packed matrix: its header makes no sense", err);
  const size_t years = static_cast<size_t>(out.lastYear - out.firstYear + 1);
  const size_t cells = static_cast<size_t>(out.rows) * static_cast<size_t>(out.cols);
  // Checked before anything is allocated by these counts, because a short header can claim far
  // more cells than the file stores.
  if (years * cells > kMaxPackedValues)
    return Fail(fileName, "the packed matrix is too large for kivo-data", err);
  std::vector<int16_t> perRow(static_cast<size_t>(out.rows));
  int64_t total = 0;
  for (int16_t& n : perRow) {
    n = r.I16();
    if (n < 0 || n > out.cols) return Fail(fileName, "not a packed matrix: bad row count", err);
    total += n;
  }
  if (r.failed || total != stored)
    return Fail(fileName, "not a packed matrix: the row counts do not add up", err);
  std::vector<size_t> at;  // place of each stored cell within a year's values
  for (int16_t row = 0; row < out.rows; ++row) {
    for (int16_t k = 0; k < perRow[static_cast<size_t>(row)]; ++k) {
      // Column numbers count from firstCol: with firstCol 1 and 10 columns, column 3 in the second
      // row becomes 2 and lands at 1 * 10 + 2 = 12.
      int col = r.I16() - out.firstCol;
      if (col < 0 || col >= out.cols)
        return Fail(fileName, "not a packed matrix: a column lies outside", err);
      at.push_back(static_cast<size_t>(row) * static_cast<size_t>(out.cols) +
                   static_cast<size_t>(col));
    }
  }
  // The one length check for all the values, so the loop below reads without testing. Cells the
  // file does not list stay 0 in every year.
  if (r.failed || r.remaining() < 4 * at.size() * years)
    return Fail(fileName, "not a packed matrix: its values are cut short", err);
  out.values.assign(years, std::vector<float>(cells, 0.0f));
  for (size_t y = 0; y < years; ++y)
    for (size_t k : at) out.values[y][k] = r.F32();
  *spec = std::move(out);
  return true;
}

// For a packed entry lags holds the index into packedNames, which the caller must have checked.
// The result lies beside the VAM file: "runs/base.vam" gives the directory "runs/", a path without
// a slash gives none.
std::string PackedPath(const std::string& vamPath, const VamImage& image, int entry) {
  size_t slash = vamPath.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : vamPath.substr(0, slash + 1);
  const VamEntrySpec& e = image.layout.entries[static_cast<size_t>(entry)];
  return dir + image.layout.packedNames[static_cast<size_t>(e.lags)];
}

// Without withPacked no packed matrix is loaded, and shape returns false for a packed entry that
// has none. If a packed file fails, *image already holds the main file's values, so false does not
// mean it is unchanged.
bool ReadVamImage(const std::string& path, VamImage* image, std::string* err, bool withPacked) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, err)) return false;
  if (!DecodeVamFile(bytes, path, image, err)) return false;
  if (!withPacked) return true;
  for (size_t i = 0; i < image->layout.entries.size(); ++i) {
    const VamEntrySpec& e = image->layout.entries[i];
    if (e.type != 'p') continue;
    if (e.lags < 0 || static_cast<size_t>(e.lags) >= image->layout.packedNames.size())
      return Fail(path, e.name + " names a packed file the VAM file does not list", err);
    std::string file = PackedPath(path, *image, static_cast<int>(i));
    PackedMatrixSpec spec;
    if (!ReadWholeFile(file, &bytes, err) || !DecodePackedMatrix(bytes, file, &spec, err))
      return false;
    image->packed[static_cast<int>(i)] = std::move(spec);
  }
  return true;
}

// An entry with one row or one column counts as a vector, unless it is packed: a packed matrix
// keeps its row number even at 1 by 5.
bool IsMatrixEntry(const VamEntrySpec& e) {
  return e.type == 'p' || (e.rows > 1 && e.cols > 1);
}

// Gives the years and the size of one entry. A packed matrix has its own years, which may differ
// from the file's; false means its values were not loaded.
bool VamImage::shape(int entry, EntryShape* shape) const {
  const VamEntrySpec& e = layout.entries[static_cast<size_t>(entry)];
  if (e.type == 'p') {
    auto it = packed.find(entry);
    if (it == packed.end()) return false;
    shape->firstYear = it->second.firstYear;
    shape->lastYear = it->second.lastYear;
    shape->lines = it->second.rows;
    shape->width = it->second.cols;
    shape->matrix = true;
    return true;
  }
  shape->firstYear = firstYear();
  shape->lastYear = lastYear();
  shape->matrix = IsMatrixEntry(e);
  shape->lines = shape->matrix ? e.rows : 1;
  shape->width = shape->matrix ? e.cols : e.values();
  return true;
}

// Points at the first value of a row; the rest of the row follows it. year and line are not
// checked, so callers must stay within what shape reports, and a packed entry that was not loaded
// makes at() throw.
const float* VamImage::values(int entry, int year, int line) const {
  const VamEntrySpec& e = layout.entries[static_cast<size_t>(entry)];
  if (e.type == 'p') {
    const PackedMatrixSpec& p = packed.at(entry);
    return p.values[static_cast<size_t>(year - p.firstYear)].data() +
           static_cast<size_t>(line - 1) * static_cast<size_t>(p.cols);
  }
  // Start of each entry within a year's record, computed on first use and kept. The extra last
  // element is the length of the record.
  if (positions_.size() != layout.entries.size() + 1) positions_ = layout.positions();
  // With a first year of 2000, 500 values a year and the entry at 40, the year 2002 starts at 2 *
  // 500 + 40 = 1040; row 3 of a matrix with 10 columns adds 20, giving 1060.
  size_t at = static_cast<size_t>(year - firstYear()) * static_cast<size_t>(positions_.back()) +
              static_cast<size_t>(positions_[static_cast<size_t>(entry)]);
  if (IsMatrixEntry(e)) at += static_cast<size_t>(line - 1) * static_cast<size_t>(e.cols);
  return records.data() + at;
}

float* VamImage::values(int entry, int year, int line) {
  return const_cast<float*>(static_cast<const VamImage*>(this)->values(entry, year, line));
}

namespace {

// A matrix given for a year in some rows but not all (a line deleted, say):
// the rows left out keep their values, 0 in a new VAM file. Said, once per
// matrix and year.
void WarnOfPartialMatrices(const std::map<std::tuple<int, int, int>, int>& seen,
                           std::string_view fileName, const VamImage& image) {
  std::map<std::pair<int, int>, std::vector<int>> given;  // (entry, year) -> rows
  std::map<std::pair<int, int>, int> firstLine;
  for (const auto& [key, line] : seen) {
    const auto at = std::make_pair(std::get<0>(key), std::get<1>(key));
    given[at].push_back(std::get<2>(key));
    if (firstLine.count(at) == 0 || line < firstLine[at]) firstLine[at] = line;
  }
  for (const auto& [at, rows] : given) {
    EntryShape shape;
    if (!image.shape(at.first, &shape) || !shape.matrix) continue;
    if (static_cast<int>(rows.size()) >= shape.lines) continue;
    std::string missing;
    int listed = 0, left = 0;
    for (int r = 1; r <= shape.lines; ++r) {
      if (std::find(rows.begin(), rows.end(), r) != rows.end()) continue;
      ++left;
      if (listed < 10) missing += (listed++ == 0 ? "" : ", ") + std::to_string(r);
    }
    // At most ten rows are named: with 85 rows and 3 given, 10 of the 82 missing are listed,
    // followed by "and 72 more".
    if (left > listed) missing += " and " + std::to_string(left - listed) + " more";
    const std::string& name = image.layout.entries[static_cast<size_t>(at.first)].name;
    std::fprintf(stderr, "kivo-data: warning: %s\n",
                 Located(fileName, firstLine[at], 1,
                         "the matrix " + name + " has rows for " + std::to_string(at.second) +
                             " but not row" + (left == 1 ? " " : "s ") + missing +
                             ", which keep their values (0 in a new VAM file)")
                     .c_str());
  }
}

}  // namespace

// Changes all the values given or none: every record is checked first and its numbers are
// collected in changes, which reach the image only after the last record has passed.
bool ApplyVamCsv(const std::vector<CsvRecord>& records, std::string_view fileName, VamImage* image,
                 std::string* err) {
  auto fail = [&](const CsvField& f, std::string_view message) {
    *err = Located(fileName, f.line, f.column, message);
    return false;
  };
  if (records.empty()) {
    *err = Located(fileName, 1, 1, "the file is empty: expected the header name,year,row,1,2,...");
    return false;
  }
  const CsvRecord& header = records[0];
  static const char* const kKeys[] = {"name", "year", "row"};
  for (size_t k = 0; k < 3; ++k) {
    if (header.fields.size() <= k || header.fields[k].text != kKeys[k]) {
      const CsvField& f = header.fields[k < header.fields.size() ? k : header.fields.size() - 1];
      return fail(f, f.text.find(';') != std::string::npos
                         ? "the header begins name,year,row, separated by commas, not semicolons"
                         : "the header begins name,year,row");
    }
  }
  for (size_t k = 3; k < header.fields.size(); ++k)
    if (header.fields[k].text != std::to_string(k - 2))
      return fail(header.fields[k], "expected the column number " + std::to_string(k - 2));
  const size_t columns = header.fields.size() - 3;

  const VamLayout& layout = image->layout;
  struct Change {
    float* at;
    float value;
  };
  std::vector<Change> changes;
  std::map<std::tuple<int, int, int>, int> seen;  // (entry, year, row) -> line
  for (size_t rk = 1; rk < records.size(); ++rk) {
    const CsvRecord& rec = records[rk];
    const std::vector<CsvField>& f = rec.fields;
    if (f.size() < 3) return fail(f.back(), "expected name,year,row and the values");
    if (f.size() > header.fields.size())
      return fail(f[header.fields.size()], ExtraFieldsProblem(f, header.fields.size()));
    int entry = layout.find(f[0].text);
    if (entry < 0) return fail(f[0], "no entry named " + f[0].text);
    const VamEntrySpec& e = layout.entries[static_cast<size_t>(entry)];
    EntryShape shape;
    if (!image->shape(entry, &shape))
      return fail(f[0], "the values of the packed matrix " + e.name + " were not read");
    long year;
    if (!ParseInteger(f[1].text, shape.firstYear, shape.lastYear, &year))
      return fail(f[1], "the year must lie in " + std::to_string(shape.firstYear) + "-" +
                            std::to_string(shape.lastYear));
    long row = 1;
    if (shape.matrix) {
      if (!ParseInteger(f[2].text, 1, shape.lines, &row))
        return fail(f[2], e.name + " is a matrix: the row must be a number from 1 to " +
                              std::to_string(shape.lines));
    } else if (!f[2].text.empty()) {
      return fail(f[2], e.name + " is a vector: leave the row empty");
    }
    size_t width = static_cast<size_t>(shape.width);
    if (width > columns)
      return fail(f[0], e.name + " needs " + std::to_string(width) +
                            " value columns but the header has " + std::to_string(columns));
    // Empty unquoted fields beyond the width are dropped, as when lines are padded to the widest
    // entry: for a width of 2, the fields 1,2,,, count as 2. Missing values within the width are
    // still refused.
    size_t given = f.size() - 3;
    while (given > width && f[3 + given - 1].text.empty() && !f[3 + given - 1].quoted) --given;
    if (given != width) {
      const CsvField& at = given < width ? f.back() : f[3 + width];
      return fail(at, e.name + " takes " + std::to_string(width) + " values on a line, found " +
                          std::to_string(given));
    }
    auto key = std::make_tuple(entry, static_cast<int>(year), static_cast<int>(row));
    // Two lines for the same values would leave the result to their order, so the second is
    // refused with the line of the first.
    auto [it, fresh] = seen.emplace(key, rec.line);
    if (!fresh)
      return fail(f[0], "these values were given before, on line " + std::to_string(it->second));
    // These pointers stay valid until the final loop, as nothing in between resizes the image's
    // vectors.
    float* line = image->values(entry, static_cast<int>(year), static_cast<int>(row));
    for (size_t k = 0; k < width; ++k) {
      float v;
      if (!ParseFloat(f[3 + k].text, &v))
        return fail(f[3 + k],
                    IsOutOfFloatRange(f[3 + k].text) ? kOutOfFloatRange : "expected a number");
      changes.push_back({line + k, v});
    }
  }
  for (const Change& c : changes) *c.at = c.value;
  WarnOfPartialMatrices(seen, fileName, *image);
  return true;
}

// Writes the chosen entries in the form ApplyVamCsv reads; an empty list means all of them. Lines
// are as long as their own entry is wide, not padded to the header.
std::string VamCsv(const VamImage& image, const std::vector<int>& entries, int from, int to) {
  const VamLayout& layout = image.layout;
  std::vector<int> chosen = entries;
  if (chosen.empty())
    for (size_t i = 0; i < layout.entries.size(); ++i) chosen.push_back(static_cast<int>(i));
  int columns = 1;
  for (int i : chosen) {
    EntryShape shape;
    if (image.shape(i, &shape) && shape.width > columns) columns = shape.width;
  }
  std::vector<std::string> head = {"name", "year", "row"};
  for (int k = 1; k <= columns; ++k) head.push_back(std::to_string(k));
  std::string out = CsvLine(head);
  for (int i : chosen) {
    EntryShape shape;
    if (!image.shape(i, &shape)) continue;
    const std::string name = CsvQuote(layout.entries[static_cast<size_t>(i)].name);
    // The range is cut to the years the entry has, so one that lies outside them gives no lines.
    for (int y = std::max(from, shape.firstYear); y <= std::min(to, shape.lastYear); ++y) {
      for (int r = 1; r <= shape.lines; ++r) {
        const float* v = image.values(i, y, r);
        out += name;
        out += ',';
        out += std::to_string(y);
        out += ',';
        if (shape.matrix) out += std::to_string(r);
        for (int k = 0; k < shape.width; ++k) {
          out += ',';
          out += FormatFloat(v[k]);
        }
        out += "\r\n";
      }
    }
  }
  return out;
}

// Adds the extension only if the file name has no dot; dots in directories do not count.
// "runs.v2/base" becomes "runs.v2/base.vam", while "base.dat" stays.
std::string VamPath(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  return dot == std::string::npos ? name + ".vam" : name;
}
