/*
 * Moves VAM data between files, an in-memory image and data CSV text. Reading decodes the
 * directory first and then fills one float array, where a value lies at year index times record
 * length plus its entry's position; packed matrices come from files beside the VAM file and go
 * into a map by entry number. CSV input passes twice through one applier, which checks all lines
 * before a value is stored. Export and import both find values through the image's shape and
 * values methods, so the layout, and the map for a packed entry, must be filled before either
 * runs.
 */
#include "images/vam_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "formats/file_util.h"
#include "store/bytes.h"

namespace {

constexpr size_t kMaxPackedValues = 50000000;  // 200 MB of values

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string_view fileName, std::string_view message, std::string* err) {
  *err = std::string(fileName) + ": " + std::string(message);
  return false;
}

}  // namespace

namespace {

// The header and directory of a VAM file through the store's decoder, its
// reason for refusing the file said with the file's name.
bool DecodeDirectory(const VamBytesAt& read, int64_t fileSize, std::string_view fileName,
                     VamLayout* layout, size_t* startpsn, std::string* err) {
  int32_t start = 0;
  std::string reason;
  if (!DecodeVamDirectory(read, fileSize, layout, &start, &reason))
    return Fail(fileName, "not a VAM file: " + reason, err);
  *startpsn = static_cast<size_t>(start);
  return true;
}

// Reads `count` values of the file's data area from byte `at` into `to`.
bool ReadValues(FILE* f, uint64_t at, float* to, size_t count) {
  // Byte offsets are absolute in the file, so calls may come in any order. A count of 0 reads
  // nothing and succeeds.
  if (fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0) return false;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(to);
  // fread counts whole four-byte values here, so a file that ends inside the range gives a smaller
  // number and the read fails.
  if (std::fread(bytes, 4, count, f) != count) return false;
  // In place: each value's four bytes are read before its float is stored.
  for (size_t k = 0; k < count; ++k) to[k] = GetF32(bytes + 4 * k);
  return true;
}

}  // namespace

bool DecodeVamFile(const std::vector<uint8_t>& bytes, std::string_view fileName, VamImage* image,
                   std::string* err) {
  VamLayout layout;
  size_t startpsn = 0;
  // Stands in for a file read. The sign is tested before the cast, which would turn a negative
  // offset into a huge one. In 100 bytes, 20 bytes from offset 90 would end at 110 and are
  // refused.
  auto read = [&bytes](int64_t at, size_t count, std::vector<uint8_t>* part) {
    if (at < 0 || static_cast<uint64_t>(at) + count > bytes.size()) return false;
    part->assign(bytes.begin() + at, bytes.begin() + at + static_cast<int64_t>(count));
    return true;
  };
  if (!DecodeDirectory(read, static_cast<int64_t>(bytes.size()), fileName, &layout, &startpsn, err))
    return false;
  size_t values = static_cast<size_t>(layout.years()) * static_cast<size_t>(layout.nnpy());
  std::vector<float> records(values);
  const uint8_t* data = bytes.data() + startpsn;
  for (size_t k = 0; k < values; ++k) records[k] = GetF32(data + 4 * k);
  // The image is touched only from here on, so a refused file leaves it as it was.
  image->layout = std::move(layout);
  image->records = std::move(records);
  return true;
}

// Works through the file in its stored order: header, one cell count per row, one column number
// per counted cell, then a block of values per year. The counts and columns become flat places in
// a dense rows * cols array, and the same places serve for each year. *spec is replaced only at
// the end, so a fault leaves it alone.
bool DecodePackedMatrix(const std::vector<uint8_t>& bytes, std::string_view fileName,
                        PackedMatrixSpec* spec, std::string* err) {
  PackedHeader h;
  std::string why;
  if (!DecodePackedHeader(bytes, &h))
    return Fail(fileName, "not a packed matrix: the header is cut short", err);
  // The order matters: the fit of the values is tested only for a header that passed the first
  // check. Whichever check fails leaves its reason in `why`.
  if (!PackedHeaderValid(h, &why) || !PackedValuesFit(h, static_cast<int64_t>(bytes.size()), &why))
    return Fail(fileName, "not a packed matrix: " + why, err);
  if (h.cols < 0) return Fail(fileName, "not a packed matrix: negative counts", err);
  PackedMatrixSpec out;
  out.title = h.title;
  out.firstYear = h.firstYear;
  out.lastYear = h.lastYear;
  out.rows = h.rows;
  out.cols = h.cols;
  out.firstRow = h.firstRow;
  out.firstCol = h.firstCol;
  const size_t years = static_cast<size_t>(h.years());
  const size_t cells = static_cast<size_t>(out.rows) * static_cast<size_t>(out.cols);
  // The result is dense while the file holds only the used cells, so a small file can ask for a
  // very large array. The limit is therefore applied before anything is allocated: 1000 by 1000
  // cells pass for 50 years and are refused for 51.
  if (years * cells > kMaxPackedValues)
    return Fail(fileName, "the packed matrix is too large for kivo-data", err);
  ByteReader r(bytes);
  r.Seek(kPackedHeaderSize);
  std::vector<int16_t> perRow(static_cast<size_t>(out.rows));
  int64_t total = 0;
  for (int16_t& n : perRow) {
    n = r.I16();
    if (n < 0 || n > out.cols) return Fail(fileName, "not a packed matrix: bad row count", err);
    total += n;
  }
  // One look at the reader's flag covers the counts read above. The total may be below h.cells but
  // not above it, or a year's reads would run into the next year's block.
  if (r.failed || total > h.cells)
    return Fail(fileName, "not a packed matrix: row counts exceed the stored cells", err);
  std::vector<size_t> at;  // place of each stored cell within a year's values
  for (int16_t row = 0; row < out.rows; ++row) {
    for (int16_t k = 0; k < perRow[static_cast<size_t>(row)]; ++k) {
      // Column numbers in the file start at firstCol. With firstCol 5 and 4 columns, a stored 7
      // gives col 2, and in row index 1 its place is 1 * 4 + 2 = 6. A column given twice in a row
      // yields the same place twice, and the later value stays.
      int col = r.I16() - out.firstCol;
      if (col < 0 || col >= out.cols)
        return Fail(fileName, "not a packed matrix: a column lies outside", err);
      at.push_back(static_cast<size_t>(row) * static_cast<size_t>(out.cols) +
                   static_cast<size_t>(col));
    }
  }
  // Each year's values are a block of all the stored cells; the row counts
  // may use fewer of them.
  out.values.assign(years, std::vector<float>(cells, 0.0f));
  for (size_t y = 0; y < years; ++y) {
    // The step between years is the header's cell count, not the number of places. With 10 stored
    // cells and 8 in use, year index 1 starts 40 bytes after the first block and the last 8 bytes
    // of each block are passed over.
    r.Seek(static_cast<size_t>(h.valuesAt()) + 4 * static_cast<size_t>(h.cells) * y);
    for (size_t k : at) out.values[y][k] = r.F32();
  }
  if (r.failed) return Fail(fileName, "not a packed matrix: its values are cut short", err);
  *spec = std::move(out);
  return true;
}

// For a packed entry `lags` is the index of its file name in packedNames, so this is meant for
// entries of type 'p' only. The folder keeps its slash: "data/a.vam" gives "data/" and the name.
// Without a slash the name stands alone, relative to the working directory.
std::string PackedPath(const std::string& vamPath, const VamImage& image, int entry) {
  size_t slash = vamPath.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : vamPath.substr(0, slash + 1);
  const VamEntrySpec& e = image.layout.entries[static_cast<size_t>(entry)];
  return dir + image.layout.packedNames[static_cast<size_t>(e.lags)];
}

// With `withPacked` false the matrices inside the VAM file are still read; just the separate
// packed files are left out.
bool ReadVamImage(const std::string& path, VamImage* image, std::string* err, bool withPacked) {
  return ReadVamImage(path, image, err, withPacked ? VamRead::kWithPacked : VamRead::kAll);
}

// A refused directory leaves the image unchanged. A later failure does not: the records may
// already be replaced while the layout is still the old one, or some packed matrices may be
// absent, so a caller should drop the image when this returns false.
bool ReadVamImage(const std::string& path, VamImage* image, std::string* err, VamRead what) {
  // The directory and then the values straight into the image, so that the
  // file is in memory once.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // A size that cannot be found counts as 0, an empty file to the decoder.
  uint64_t fileSize = fstat(fileno(f), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  auto read = [f](int64_t at, size_t count, std::vector<uint8_t>* bytes) {
    bytes->resize(count);
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 &&
           std::fread(bytes->data(), 1, count, f) == count;
  };
  VamLayout layout;
  size_t startpsn = 0;
  if (!DecodeDirectory(read, static_cast<int64_t>(fileSize), path, &layout, &startpsn, err)) {
    std::fclose(f);
    return false;
  }
  // Taken from the full layout, since these are places in the file's own records. The kVectors
  // branch needs them after it has made its shorter layout.
  const std::vector<int32_t> at = layout.positions();
  const size_t nnpy = static_cast<size_t>(layout.nnpy());
  const size_t years = static_cast<size_t>(layout.years());
  bool ok = true;
  if (what == VamRead::kLayout) {
    image->records.clear();
  } else if (what != VamRead::kVectors) {
    // Assigning an empty vector gives up the old storage, which clear() would keep. Old and new
    // values are then not in memory together while resize allocates.
    image->records = std::vector<float>();
    image->records.resize(years * nnpy);
    ok = ReadValues(f, startpsn, image->records.data(), years * nnpy);
  } else {
    // Only the entries that are not matrices, in a layout of their own.
    VamLayout vectors = layout;
    vectors.entries.clear();
    // A negative length means none is set, so the width follows from the entries kept. The file's
    // own length would count the dropped matrices too.
    vectors.recordLength = -1;
    std::vector<size_t> kept;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
      if (IsMatrixEntry(layout.entries[i])) continue;
      kept.push_back(i);
      vectors.entries.push_back(layout.entries[i]);
    }
    const size_t width = static_cast<size_t>(vectors.nnpy());
    image->records = std::vector<float>();
    image->records.resize(years * width);
    // Copies the kept entries of each year close together. Take a record of a 2-value vector, a 3
    // by 3 matrix and a 1-value vector: nnpy is 12 and width 3. For year index 1, file values 12
    // and 13 go to places 3 and 4, and file value 12 + 11 = 23 goes to place 5.
    for (size_t y = 0; ok && y < years; ++y) {
      size_t to = y * width;
      for (size_t i : kept) {
        size_t count = static_cast<size_t>(layout.entries[i].values());
        ok = ok && ReadValues(f, startpsn + 4 * (y * nnpy + static_cast<size_t>(at[i])),
                              image->records.data() + to, count);
        to += count;
      }
    }
    // From here entry numbers count the kept entries only and no longer match the numbers in the
    // file.
    layout = std::move(vectors);
  }
  // Reaching the end of a file does not set errno, so EIO is used when it is 0. The message is
  // built before fclose, which may change errno.
  if (!ok) *err = "cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
  std::fclose(f);
  if (!ok) return false;
  // Must precede the loop over packed matrices, because PackedPath takes the file names from the
  // image's layout.
  image->layout = std::move(layout);
  // The keys are entry numbers of the former layout and would point at the wrong entries of the
  // new one.
  image->packed.clear();
  if (what != VamRead::kWithPacked) return true;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < image->layout.entries.size(); ++i) {
    const VamEntrySpec& e = image->layout.entries[i];
    if (e.type != 'p') continue;
    std::string file = PackedPath(path, *image, static_cast<int>(i));
    PackedMatrixSpec spec;
    if (!ReadWholeFile(file, &bytes, err) || !DecodePackedMatrix(bytes, file, &spec, err))
      return false;
    image->packed[static_cast<int>(i)] = std::move(spec);
  }
  return true;
}

// An entry of 1 by 5 or 5 by 1 is a vector, and its values stand on one CSV line with the row left
// empty.
bool IsMatrixEntry(const VamEntrySpec& e) {
  return e.type == 'p' || (e.rows > 1 && e.cols > 1);
}

bool VamImage::shape(int entry, EntryShape* shape) const {
  const VamEntrySpec& e = layout.entries[static_cast<size_t>(entry)];
  if (e.type == 'p') {
    auto it = packed.find(entry);
    // *shape is not touched in this case, so the caller must test the result before using it.
    if (it == packed.end()) return false;
    // A packed matrix has years of its own, which need not be those of the VAM file.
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
  // A vector puts all its values on its single line, whichever of rows and cols is 1.
  shape->width = shape->matrix ? e.cols : e.values();
  return true;
}

// Does no range checks: year and line must lie inside what shape() gives, and a packed matrix must
// have been read, or packed.at throws. For a vector the line is ignored. The pointer is good for
// one line's width and only until the storage behind it is resized or replaced.
const float* VamImage::values(int entry, int year, int line) const {
  const VamEntrySpec& e = layout.entries[static_cast<size_t>(entry)];
  if (e.type == 'p') {
    const PackedMatrixSpec& p = packed.at(entry);
    return p.values[static_cast<size_t>(year - p.firstYear)].data() +
           static_cast<size_t>(line - 1) * static_cast<size_t>(p.cols);
  }
  if (positions_.size() != layout.entries.size() + 1) positions_ = layout.positions();
  // The positions hold each entry's start and, at the end, the total length, which serves when the
  // layout sets none. For entries of 3, 6 and 1 values they are 0, 3, 9 and 10, so the second
  // entry at year index 2 starts at 2 * 10 + 3 = 23.
  const int32_t nnpy = layout.recordLength >= 0 ? layout.recordLength : positions_.back();
  size_t at = static_cast<size_t>(year - firstYear()) * static_cast<size_t>(nnpy) +
              static_cast<size_t>(positions_[static_cast<size_t>(entry)]);
  if (IsMatrixEntry(e)) at += static_cast<size_t>(line - 1) * static_cast<size_t>(e.cols);
  return records.data() + at;
}

// Casting const away is valid here because this overload runs only on an image that is not const.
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
    // Each row occurs once per matrix and year in `seen`, so the count alone tells whether the
    // matrix is complete.
    if (static_cast<int>(rows.size()) >= shape.lines) continue;
    std::string missing;
    int listed = 0, left = 0;
    for (int r = 1; r <= shape.lines; ++r) {
      if (std::find(rows.begin(), rows.end(), r) != rows.end()) continue;
      ++left;
      // Lists ten rows at most, while `left` counts them all: 13 missing rows give ten numbers and
      // " and 3 more".
      if (listed < 10) missing += (listed++ == 0 ? "" : ", ") + std::to_string(r);
    }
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

// The reading of data CSV into an image: the header first, then each line,
// once to check it (nothing changes) and once to apply it. Two passes keep
// the image as it was after a fault without holding the new values aside.
class VamCsvApplier {
 public:
  VamCsvApplier(std::string_view fileName, VamImage* image) : fileName_(fileName), image_(image) {}

  bool Header(const CsvRecord& header, std::string* err) {
    static const char* const kKeys[] = {"name", "year", "row"};
    for (size_t k = 0; k < 3; ++k) {
      if (header.fields.size() <= k || header.fields[k].text != kKeys[k]) {
        // When the header has too few fields its last field marks the place. A file separated by
        // semicolons arrives with "name;year;row" in one field, which the message below recognises
        // by the ';'.
        const CsvField& f = header.fields[k < header.fields.size() ? k : header.fields.size() - 1];
        return Fail(f,
                    f.text.find(';') != std::string::npos
                        ? "the header begins name,year,row, separated by commas, not semicolons"
                        : "the header begins name,year,row",
                    err);
      }
    }
    // Field 3 must read "1", field 4 "2" and so on. The comparison is by text, so "01" is refused.
    for (size_t k = 3; k < header.fields.size(); ++k)
      if (header.fields[k].text != std::to_string(k - 2))
        return Fail(header.fields[k], "expected the column number " + std::to_string(k - 2), err);
    headerFields_ = header.fields.size();
    return true;
  }

  // Checks the line (`apply` false) or puts its values into the image.
  bool Line(const CsvRecord& rec, bool apply, std::string* err) {
    const std::vector<CsvField>& f = rec.fields;
    // Header() must have succeeded first: it ensures at least three fields, so this cannot go
    // below zero.
    const size_t columns = headerFields_ - 3;
    const VamLayout& layout = image_->layout;
    if (f.size() < 3) return Fail(f.back(), "expected name,year,row and the values", err);
    if (f.size() > headerFields_)
      return Fail(f[headerFields_], ExtraFieldsProblem(f, headerFields_), err);
    int entry = layout.find(f[0].text);
    if (entry < 0) return Fail(f[0], "no entry named " + f[0].text, err);
    const VamEntrySpec& e = layout.entries[static_cast<size_t>(entry)];
    EntryShape shape;
    if (!image_->shape(entry, &shape))
      return Fail(f[0], "the values of the packed matrix " + e.name + " were not read", err);
    long year;
    // The limits are the entry's own years, so a packed matrix may accept other years than the
    // vectors do.
    if (!ParseInteger(f[1].text, shape.firstYear, shape.lastYear, &year))
      return Fail(f[1],
                  "the year must lie in " + std::to_string(shape.firstYear) + "-" +
                      std::to_string(shape.lastYear),
                  err);
    long row = 1;
    if (shape.matrix) {
      if (!ParseInteger(f[2].text, 1, shape.lines, &row))
        return Fail(f[2],
                    e.name + " is a matrix: the row must be a number from 1 to " +
                        std::to_string(shape.lines),
                    err);
    } else if (!f[2].text.empty()) {
      return Fail(f[2], e.name + " is a vector: leave the row empty", err);
    }
    size_t width = static_cast<size_t>(shape.width);
    if (width > columns)
      return Fail(f[0],
                  e.name + " needs " + std::to_string(width) +
                      " value columns but the header has " + std::to_string(columns),
                  err);
    // The header is as wide as the widest entry, so narrower ones may end in empty fields. For
    // width 2 under five value columns, "a,2000,,1,2,,," starts with given = 5 and is trimmed to
    // 2. A quoted empty field counts as a value and stops the trimming.
    size_t given = f.size() - 3;
    while (given > width && f[3 + given - 1].text.empty() && !f[3 + given - 1].quoted) --given;
    if (given != width) {
      // Too few values are reported at the last field, too many at the first one beyond the width.
      const CsvField& at = given < width ? f.back() : f[3 + width];
      return Fail(at,
                  e.name + " takes " + std::to_string(width) + " values on a line, found " +
                      std::to_string(given),
                  err);
    }
    // Only the checking pass records keys; in the applying pass every line would find its own key
    // and be refused. A vector uses row 1, so giving it twice for one year is caught as well.
    if (!apply) {
      auto key = std::make_tuple(entry, static_cast<int>(year), static_cast<int>(row));
      auto [it, fresh] = seen_.emplace(key, rec.line);
      if (!fresh)
        return Fail(f[0], "these values were given before, on line " + std::to_string(it->second),
                    err);
    }
    // Found in both passes but written only when applying. The numbers are parsed again then,
    // which spares a second copy of them.
    float* line = image_->values(entry, static_cast<int>(year), static_cast<int>(row));
    for (size_t k = 0; k < width; ++k) {
      float v;
      if (!ParseFloat(f[3 + k].text, &v))
        return Fail(f[3 + k],
                    IsOutOfFloatRange(f[3 + k].text) ? kOutOfFloatRange : "expected a number", err);
      if (apply) line[k] = v;
    }
    return true;
  }

  // After both passes: the matrices given in some rows of a year but not all.
  void WarnOfPartial() const { WarnOfPartialMatrices(seen_, fileName_, *image_); }

  bool Empty(std::string* err) const {
    *err = Located(fileName_, 1, 1, "the file is empty: expected the header name,year,row,1,2,...");
    return false;
  }

 private:
  bool Fail(const CsvField& f, std::string_view message, std::string* err) const {
    *err = Located(fileName_, f.line, f.column, message);
    return false;
  }

  // A view only, so the caller's name must outlive the applier.
  std::string_view fileName_;
  VamImage* image_;
  // Set by Header() and counts the three key fields too.
  size_t headerFields_ = 0;
  std::map<std::tuple<int, int, int>, int> seen_;  // (entry, year, row) -> line
};

}  // namespace

bool ApplyVamCsv(const std::vector<CsvRecord>& records, std::string_view fileName, VamImage* image,
                 std::string* err) {
  VamCsvApplier applier(fileName, image);
  if (records.empty()) return applier.Empty(err);
  if (!applier.Header(records[0], err)) return false;
  for (bool apply : {false, true})
    for (size_t rk = 1; rk < records.size(); ++rk)
      if (!applier.Line(records[rk], apply, err)) return false;
  applier.WarnOfPartial();
  return true;
}

bool ApplyVamCsvFile(const std::string& path, VamImage* image, std::string* err) {
  VamCsvApplier applier(path, image);
  for (bool apply : {false, true}) {
    // A new reader for each pass, so that the second starts at the top of the file again.
    CsvFileReader reader;
    if (!reader.Open(path, err)) return false;
    CsvRecord record;
    CsvFileReader::Result got = reader.Next(&record, err);
    if (got == CsvFileReader::kError) return false;
    if (got == CsvFileReader::kEnd) return applier.Empty(err);
    // The second pass has read the header too, but steps over it; the field count from the first
    // pass stays in force.
    if (!apply && !applier.Header(record, err)) return false;
    while ((got = reader.Next(&record, err)) == CsvFileReader::kRecord)
      if (!applier.Line(record, apply, err)) return false;
    // The file changed between the passes: the image is not to be written.
    if (got == CsvFileReader::kError) return false;
  }
  applier.WarnOfPartial();
  return true;
}

bool VamCsvTo(const VamImage& image, const std::vector<int>& entries, int from, int to,
              const std::function<bool(const std::string& text)>& put) {
  const VamLayout& layout = image.layout;
  std::vector<int> chosen = entries;
  if (chosen.empty())
    for (size_t i = 0; i < layout.entries.size(); ++i) chosen.push_back(static_cast<int>(i));
  // Packed matrices that were not read add no width here and no lines below.
  int columns = 1;
  for (int i : chosen) {
    EntryShape shape;
    if (image.shape(i, &shape) && shape.width > columns) columns = shape.width;
  }
  std::vector<std::string> head = {"name", "year", "row"};
  for (int k = 1; k <= columns; ++k) head.push_back(std::to_string(k));
  std::string out = CsvLine(head);
  // Handed on a piece at a time, so that a large export is never held whole.
  constexpr size_t kPiece = 1 << 20;
  for (int i : chosen) {
    EntryShape shape;
    if (!image.shape(i, &shape)) continue;
    const std::string name = CsvQuote(layout.entries[static_cast<size_t>(i)].name);
    // The years asked for are cut to the entry's own: 1990 to 2000 for an entry of 1995 to 2010
    // gives 1995 to 2000. Without overlap the entry has no lines.
    for (int y = std::max(from, shape.firstYear); y <= std::min(to, shape.lastYear); ++y) {
      for (int r = 1; r <= shape.lines; ++r) {
        const float* v = image.values(i, y, r);
        out += name;
        out += ',';
        out += std::to_string(y);
        out += ',';
        // A vector's row stays empty, as VamCsvApplier::Line requires when the text is read back.
        if (shape.matrix) out += std::to_string(r);
        for (int k = 0; k < shape.width; ++k) {
          out += ',';
          out += FormatFloat(v[k]);
        }
        out += "\r\n";
        // Tested after whole lines, so a piece never ends inside a line but may be somewhat longer
        // than kPiece.
        if (out.size() >= kPiece) {
          if (!put(out)) return false;
          out.clear();
        }
      }
    }
  }
  // Hands on what is left, including the header when no entry gave a line.
  return out.empty() || put(out);
}

std::string VamCsv(const VamImage& image, const std::vector<int>& entries, int from, int to) {
  std::string all;
  // The result needs no test, since this `put` cannot return false.
  VamCsvTo(image, entries, from, to, [&all](const std::string& text) {
    all += text;
    return true;
  });
  return all;
}

// Looks for the dot only after the last slash: "runs.v2/base" becomes "runs.v2/base.vam", while
// "base.dat" stays as it is.
std::string VamPath(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  return dot == std::string::npos ? name + ".vam" : name;
}
