/*
 * Opens a store of yearly values, checks its directory, and hands out series, single values and
 * matrix rows from it. open clears the old state, lets readDirectory fill the parallel entry
 * arrays, and then counts the series on offer. Matrix cells go through a one-row cache filled by
 * loadcmd, which passes packed matrices on to pmload and their own files; vector elements asked
 * for by readSeries are kept year by year instead. status becomes 1 after a successful open and
 * goes back to -1 in reset, and the header is written while it is still 1.
 */
#include "store/vam_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "base/exit_program.h"
#include "base/file_redirect.h"
#include "base/names.h"
#include "store/bytes.h"
#include "store/file_io.h"
#include "store/vesk_bank.h"
#include "store/vesk_message.h"

namespace {

constexpr int kEsc = 27;

constexpr char kHeaderNotWritten[] =
    "Cannot write the header of %s (a full disk or an I/O error); make room and run again.\n";

bool FileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

// Leaves the position at the end of the file, so a read that follows must seek first. A failure
// gives -1, which both callers refuse as shorter than a header.
int64_t FileSize(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  long size = ftell(f);
  return size < 0 ? -1 : size;
}

// A negative offset is refused, so the -1 that valueOffset gives for a year outside the file ends
// as a failed seek. On a stream open for update, C also requires a seek between a write and the
// next read.
bool SeekTo(FILE* f, int64_t offset) {
  return offset >= 0 && fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

// Reads `n` bytes at `offset` into `bytes`.
bool ReadAt(FILE* f, int64_t offset, size_t n, std::vector<uint8_t>* bytes) {
  bytes->resize(n);
  return SeekTo(f, offset) && fread(bytes->data(), 1, n, f) == n;
}

// Reads `n` floats at the file's current position into `out`.
bool ReadFloats(FILE* f, size_t n, float* out) {
  // One value goes through these four bytes, so readElementSeries, which reads value by value,
  // needs no heap buffer here.
  uint8_t one[4];
  std::vector<uint8_t> many;
  uint8_t* bytes = one;
  if (n > 1) {
    many.resize(n * 4);
    bytes = many.data();
  }
  if (fread(bytes, 1, n * 4, f) != n * 4) return false;
  for (size_t i = 0; i < n; ++i) out[i] = GetF32(bytes + 4 * i);
  return true;
}

// The loader's wait after a failed seek or read: ESC ends the program.
void TapOrQuit() {
  fflush(stdout);
  if (TheConsole().ReadKey() == kEsc) ExitProgram(1, ExitReason::kEscape);
}

}  // namespace

// The base name ends at the first '.' of the file's own name (a '.' in a
// folder name does not count); without one the file is base + ".vam".
std::string VamBaseName(const std::string& name) {
  // In runs.old/base.vam the last slash is at 8, so the search for '.' starts at 9 and the result
  // is runs.old/base. With no '.' to find, substr returns the whole name.
  size_t slash = name.find_last_of('/');
  return name.substr(0, name.find('.', slash == std::string::npos ? 0 : slash + 1));
}

std::string VamFileNameFor(const std::string& name) {
  const std::string base = VamBaseName(name);
  // Equal lengths mean that no '.' was found: base becomes base.vam, while base.dat stays as it
  // is.
  return base.size() == name.size() ? name + ".vam" : name;
}

VamFile::VamFile() {
  bankName = "VamFile";
  kind = 'v';
  status = -1;
  messages.reset(new VeskMessage);
}

VamFile::~VamFile() {
  // The last write of a run: a failure can only end the program here.
  if (status == 1 && !readOnly && writeHeader() != 0) {
    printf(kHeaderNotWritten, fileName.c_str());
    // _Exit runs no destructors and need not flush the streams, so the message is pushed out
    // first.
    fflush(stdout);
    std::_Exit(1);
  }
}

int VamFile::close() {
  const int written = status == 1 && !readOnly ? writeHeader() : 0;
  const bool wasReadOnly = readOnly;
  readOnly = true;  // the header is written: reset writes it no more
  reset();
  readOnly = wasReadOnly;
  return written;
}

void VamFile::reset() {
  // The header must go out first: writeHeader needs the open file, status 1 and the fields that
  // are cleared below.
  if (status == 1 && !readOnly) writeHeader();
  file.reset();
  status = -1;
  kind = 'v';
  count = 0;
  nvecs = entries = 0;
  packedNameCount = 0;
  sizes.clear();
  positions.clear();
  cols.clear();
  rows.clear();
  lags.clear();
  entryNames.clear();
  rowStubs.clear();
  colStubs.clear();
  types.clear();
  packedNames.clear();
  cacheEntry = cacheNumber = cacheWidth = 0;
  cacheValid = 'n';
  cacheMode = 'x';
  cacheModified = 'n';
  cacheName.clear();
  cache.clear();
  elementSeries.clear();
  years = 0;
  companion.reset();
  companionOpen = 0;
}

int VamFile::open(const std::string& name, int checkCompanion) {
  // A store still open from an earlier call gets its header written here, before fileName changes.
  // The arrays must also be empty, because readDirectory appends to them.
  reset();
  fileName = VamFileNameFor(name);
  std::string base = VamBaseName(name);

  file.reset(fopen(ActualFile(fileName).c_str(), readOnly ? "rb" : "r+b"));
  if (!file) {
    printf(MessageText("msgbk", 24), fileName.c_str());
    kind = 'x';
    return -1;
  }
  std::string err;
  // A refused file is closed with status still -1, so later reads and the destructor treat the
  // object as not open.
  if (!readDirectory(&err)) {
    printf("\r\nCannot open %s: %s.\r\n", fileName.c_str(), err.c_str());
    file.reset();
    kind = 'x';
    return -1;
  }
  title = headerTitle;
  status = 1;

  if (checkCompanion && FileExists(ActualFile(base + ".bnk"))) {
    companion = std::make_unique<VeskBank>(base);
    companionOpen = static_cast<int16_t>(companion->isOpen());
  }
  // Each element of a column vector is one series. A packed matrix has no
  // place in the year records, so even one of a single column offers none:
  // it is read by cells, never as elements.
  int64_t series = 0;
  for (int i = 0; i < nvecs; ++i) {
    // A vector of 12 rows adds 12 series; a matrix of 12 rows and 3 columns adds none.
    if (cols[i] == 1 && types[i] != 'p') series += sizes[i];
  }
  if (companionOpen) series += companion->count;
  // count has 16 bits, so a larger total is held at 65535 instead of wrapping round to a small
  // number.
  count = static_cast<uint16_t>(series > UINT16_MAX ? UINT16_MAX : series);
  firstPeriod = 1;
  return 0;
}

// Reads and checks the header and the directory. Everything is checked
// against the file's size before it is allocated or trusted, so a truncated
// or corrupt file is refused with the reason in `err`.
bool VamFile::readDirectory(std::string* err) {
  FILE* f = file.get();
  VamLayout layout;
  int32_t start = 0;
  auto read = [f](int64_t at, size_t count, std::vector<uint8_t>* bytes) {
    return ReadAt(f, at, count, bytes);
  };
  if (!DecodeVamDirectory(read, FileSize(f), &layout, &start, err)) return false;
  // The fields are set only after the whole directory has been accepted; a refused file leaves
  // them as reset left them.
  firstYear = layout.firstYear;
  lastYear = layout.lastYear;
  nnpy = layout.nnpy();
  startpsn = start;
  nvecs = static_cast<int16_t>(layout.entries.size());
  reserved = layout.reserved;
  packedNameCount = static_cast<int16_t>(layout.packedNames.size());
  headerTitle = layout.title;
  packedNames = layout.packedNames;
  positions = layout.positions();
  for (const VamEntrySpec& e : layout.entries) {
    entryNames.push_back(e.name);
    sizes.push_back(e.values());
    rows.push_back(e.rows);
    cols.push_back(e.cols);
    lags.push_back(e.lags);
    types.push_back(e.type);
    rowStubs.push_back(e.rowStub);
    colStubs.push_back(e.colStub);
  }
  years = static_cast<int16_t>(layout.years());
  entries = static_cast<uint16_t>(nvecs);
  periods = static_cast<uint16_t>(years);
  int first = static_cast<int>(firstYear);
  // A first year stored as 95 gives a baseYear of 1995; firstYear itself stays as stored.
  baseYear = static_cast<uint16_t>(first < 1900 ? first + 1900 : first);
  return true;
}

int VamFile::setTitle(const std::string& text) {
  headerTitle = text.substr(0, kVamTitleSize - 1);
  if (writeHeader() == 0) return 0;
  printf(kHeaderNotWritten, fileName.c_str());
  return -1;
}

const char* VamFile::setName(const std::string& text) {
  title = text;
  // The bank's title keeps the full text and the header takes what fits before its closing zero.
  // Nothing is written here; the file gets the new title when the header is next written.
  headerTitle = text.substr(0, kVamTitleSize - 1);
  return title.c_str();
}

int VamFile::writeHeader() {
  if (status != 1) return -1;
  if (readOnly) return 0;  // the header stays as the file has it
  VamHeader h;
  h.firstYear = firstYear;
  h.lastYear = lastYear;
  h.nnpy = nnpy;
  h.startpsn = startpsn;
  h.nvecs = nvecs;
  h.reserved = reserved;
  h.title = headerTitle;
  h.packedNames = packedNames;
  // This block must be as long as the one in the file, 102 bytes and 32 more for each packed name,
  // because the name offsets follow at once. Adding a name to packedNames would overwrite them.
  const std::vector<uint8_t> bytes = EncodeVamHeader(h);
  FILE* f = file.get();
  if (!StoreSeek(f, 0) || StoreWrite(f, bytes.data(), bytes.size()) != bytes.size()) {
    return -1;
  }
  return StoreFlush(f) ? 0 : -1;
}

int VamFile::find(const std::string& name) const {
  // Entry names end at their zero: a name holding one matches none.
  if (name.find('\0') != std::string::npos) return -1;
  for (int i = 0; i < nvecs; ++i) {
    if (std::strcmp(name.c_str(), entryName(i)) == 0) return i;
  }
  return -1;
}

// Only years from the first to first + years - 1 have a record. With startpsn 1000, nnpy 100, a
// first year of 1995 and position 10, the year 1997 gives 1000 + 4 * (2 * 100 + 10) = 1840. The
// product is taken in 64 bits so that a large file cannot overflow it.
int64_t VamFile::valueOffset(int year, int32_t position) const {
  int first = static_cast<int>(firstYear);
  if (year < first || year >= first + years) return -1;
  return startpsn + 4 * (static_cast<int64_t>(year - first) * nnpy + position);
}

// Takes one column of the loaded row as a series, values[0] being the first year. The row must
// already be in the cache. For a packed matrix this is where the requested column is checked, as
// readSeries leaves it out.
bool VamFile::copyCacheColumn(const std::string& text, int16_t column, std::vector<float>& values) {
  if (column < 1 || column > cacheWidth) {
    printf("Column %d of %s is outside its %d columns.\n", column, text.c_str(), cacheWidth);
    return false;
  }
  values.resize(static_cast<size_t>(years));
  for (int j = 1; j <= years; ++j) values[static_cast<size_t>(j - 1)] = cacheAt(j, column);
  return true;
}

// Takes one of three paths: a matrix entry through the row cache, a column vector through the kept
// element series, and what is left through the companion bank. In a matrix, first is the row and
// number the column; in a vector, number is the element.
int VamFile::readSeries(const std::string& text, std::vector<float>& values, int16_t /*count*/) {
  std::string name;
  int16_t first = -1;
  int16_t number = SplitNameNumbers(text.c_str(), &name, &first);
  int16_t row = first < 0 ? 0 : first;
  // Without a positive number, or with the store not open, no entry is looked up and the text goes
  // on to the companion.
  int e = number > 0 && status == 1 ? find(name) : -1;
  if (e >= 0 && (cols[e] > 1 || types[e] == 'p')) {
    // A matrix cell: row `row`, column `number`, through the row cache.
    if (row <= 0) {
      printf(" Error in matrix expression: %s.\n", text.c_str());
      printf("%s not found.\n", text.c_str());
      return -1;
    }
    // Packed matrices are left out because their row numbers are absolute and start at the first
    // row named in their own file; pmload checks them there.
    if (types[e] != 'p' && (row > rows[e] || number > cols[e])) {
      printf("Cell %d.%d of %s is outside its %d rows and %d columns.\n", row, number, name.c_str(),
             rows[e], cols[e]);
      return -1;
    }
    // Cells of one row share a load: once row 3 has been loaded for column 1, its column 2 comes
    // from memory.
    bool cached = cacheValid == 'y' && cacheName == name && cacheNumber == row;
    if (!cached && loadcmd(name, 'r', row) != 0) {
      printf("Unable to do load of %s.\n", name.c_str());
      printf("%s not found.\n", text.c_str());
      return -1;
    }
    return copyCacheColumn(name, number, values) ? 0 : -1;
  }
  if (e >= 0) {
    // A vector element: one value per year.
    if (number > sizes[e]) {
      printf("Element %d of %s is outside its %d values.\n", number, name.c_str(), sizes[e]);
      return -1;
    }
    if (readElementSeries(e, number, values)) return 0;
  }
  // Reached when the name is no entry here or a vector element could not be read; matrix errors
  // and an element past the end have already returned.
  if (companionOpen && companion->readSeries(text, values, -1) >= 0) return 0;
  printf("%s not found.\n", text.c_str());
  return -1;
}

// The entry of column vector `name` and the byte position of its first value
// in `year` (below 25 means 20xx, below 1900 19xx); -1 after a message when
// there is none. `element` is checked against the vector's length.
int VamFile::vectorAt(const std::string& name, int16_t element, int16_t year, int64_t* offset) {
  if (element < 1 || status != 1) return -1;
  int e = find(name);
  if (e < 0) return -1;
  if (cols[e] != 1 || types[e] == 'p') {
    printf(" GetVecElement only works on vectors, sorry!\n");
    return -1;
  }
  if (element > sizes[e]) {
    printf("Element %d of %s is outside its %d values.\n", element, name.c_str(), sizes[e]);
    return -1;
  }
  int y = year;
  // The order of the two tests matters: 24 becomes 2024 and skips the second, 25 becomes 1925, 97
  // becomes 1997, and 2010 passes unchanged.
  if (y < 25) y += 2000;
  if (y < 1900) y += 1900;
  *offset = valueOffset(y, positions[e]);
  if (*offset < 0) {
    printf("Year %d is not in %s.\n", y, fileName.c_str());
    return -1;
  }
  return e;
}

// Finds the kept series of an element or starts one with no year held. The reference points into
// the elementSeries vector, which a later call may clear or move, so it must not be used after
// another call.
VamFile::ElementSeries& VamFile::elementSeriesOf(int e, int16_t number) {
  for (ElementSeries& kept : elementSeries) {
    if (kept.entry == e && kept.element == number) return kept;
  }
  // A bound on what is kept: the elements a run's expressions name are few.
  constexpr size_t kKeptSeries = 256;
  if (elementSeries.size() >= kKeptSeries) elementSeries.clear();
  ElementSeries fresh;
  fresh.entry = e;
  fresh.element = number;
  fresh.values.assign(static_cast<size_t>(years), 0.0f);
  fresh.held.assign(static_cast<size_t>(years), 0);
  elementSeries.push_back(std::move(fresh));
  return elementSeries.back();
}

// Fills the gaps in the kept series from the file and copies it out once it is complete. The first
// call for an element reads each year; after forgetYear only the forgotten year is read again.
bool VamFile::readElementSeries(int e, int16_t number, std::vector<float>& values) {
  ElementSeries& kept = elementSeriesOf(e, number);
  const int firstInt = static_cast<int>(firstYear);
  for (int j = 0; j < years; ++j) {
    if (kept.held[static_cast<size_t>(j)]) continue;
    if (!SeekTo(file.get(), valueOffset(firstInt + j, positions[e] + number - 1))) {
      printf("Seek in Vam file failed.\n");
      return false;
    }
    if (!ReadFloats(file.get(), 1, &kept.values[static_cast<size_t>(j)])) {
      printf("fread in vam file failed.\n");
      return false;
    }
    // Marked only after a good read. When a year fails, the ones before it stay held and the next
    // call resumes at the one that failed.
    kept.held[static_cast<size_t>(j)] = 1;
  }
  values = kept.values;
  return true;
}

// With a first year of 1995, the year 1997 clears index 2 of each kept series, and a year outside
// the file changes nothing. The row cache is separate; dropCachedRows serves that.
void VamFile::forgetYear(int year) {
  const int j = year - static_cast<int>(firstYear);
  if (j < 0 || j >= years) return;
  for (ElementSeries& kept : elementSeries) kept.held[static_cast<size_t>(j)] = 0;
}

int VamFile::GetVecElement(const std::string& name, int16_t element, int16_t year, float* value) {
  int64_t offset = 0;
  if (vectorAt(name, element, year, &offset) < 0) return -1;
  // vectorAt gives the place of element 1, so element 5 lies 4 * 4 = 16 bytes further on.
  if (!SeekTo(file.get(), offset + 4 * static_cast<int64_t>(element - 1))) {
    printf("Seek in vam file failed.\n");
    return -1;
  }
  if (!ReadFloats(file.get(), 1, value)) {
    printf("fread in vam file failed.\n");
    return -1;
  }
  return 0;
}

int VamFile::GetVecYear(const std::string& name, int16_t year, std::vector<float>* values) {
  int64_t offset = 0;
  // Asking for element 1 also refuses a vector of length 0.
  int e = vectorAt(name, 1, year, &offset);
  if (e < 0) return -1;
  values->resize(static_cast<size_t>(sizes[e]));
  if (!SeekTo(file.get(), offset)) {
    printf("Seek in vam file failed.\n");
    return -1;
  }
  if (!ReadFloats(file.get(), values->size(), values->data())) {
    printf("fread in vam file failed.\n");
    return -1;
  }
  return 0;
}

int VamFile::loadcmd(const std::string& name, char mode, int16_t number) {
  if (cacheValid == 'y' && cacheName == name && cacheMode == mode && cacheNumber == number) {
    return 0;
  }
  // The old row is given up before anything can fail, and cacheValid turns to 'y' only at the end.
  // A failed load therefore leaves no half-filled row that readSeries would take for a good one.
  if (cacheValid == 'y') {
    cache.clear();
    cacheValid = 'n';
  }
  int e = status == 1 ? find(name) : -1;
  if (e < 0) return -1;
  cacheEntry = static_cast<int16_t>(e);
  // pmload depends on this width and on the size given to cache here, so both must be set before
  // it is called.
  cacheWidth = cols[e];
  cache.assign(static_cast<size_t>(years) * static_cast<size_t>(cacheWidth), 0.0f);

  if (types[e] == 'p') {
    // For a packed entry lags is an index into packedNames, checked against their number when the
    // directory was decoded.
    if (pmload(packedNames[static_cast<size_t>(lags[e])], 'r', number) != 0) {
      printf("Pmload failed\n");
      return -1;
    }
  } else {
    if (number < 1 || number > rows[e]) {
      printf("Row %d of %s is outside its %d rows.\n", number, name.c_str(), rows[e]);
      return -1;
    }
    for (int i = 1; i <= years; ++i) {
      // Rows lie one after another: with 5 columns, row 3 starts 4 * 5 * 2 = 40 bytes past the
      // entry's place in the year.
      int64_t offset = startpsn + 4 * ((static_cast<int64_t>(i) - 1) * nnpy + positions[e]) +
                       4 * static_cast<int64_t>(cols[e]) * (number - 1);
      if (!SeekTo(file.get(), offset)) {
        printf("Fseek failed in loadcmd. Tap.\n");
        TapOrQuit();
        printf("Cannot read all of vector.\n");
        return -1;
      }
      // With no columns the cache is empty and cacheAt(i, 1) would refer past its end.
      if (cols[e] > 0 && !ReadFloats(file.get(), static_cast<size_t>(cols[e]), &cacheAt(i, 1))) {
        printf("Fread failed in loadcmd. Tap.\n");
        TapOrQuit();
        printf("Cannot read all of vector.\n");
        return -1;
      }
    }
  }
  cacheMode = mode;
  cacheNumber = number;
  cacheValid = 'y';
  cacheModified = 'n';
  cacheName = name;
  return 0;
}

// Loads one row of a packed matrix into the row cache, year 1 of the packed
// file at cache row 1. The load is refused unless every year and every cell
// of the row lands inside the cache.
int VamFile::pmload(const std::string& fileName, char /*mode*/, int16_t number) {
  FilePtr pm(fopen(fileName.c_str(), "rb"));
  if (!pm) {
    printf("Error: Can not open file %s, load command failed.\n", fileName.c_str());
    return -1;
  }
  auto corrupt = [&](const char* why) {
    printf("Error: %s is not a valid packed matrix file: %s.\n", fileName.c_str(), why);
    return -1;
  };
  FILE* f = pm.get();
  int64_t fileSize = FileSize(f);
  std::vector<uint8_t> bytes;
  if (fileSize < kPackedHeaderSize || !ReadAt(f, 0, kPackedHeaderSize, &bytes)) {
    return corrupt("header shorter than its fields");
  }
  PackedHeader h;
  DecodePackedHeader(bytes, &h);  // the bytes are a whole header
  const int16_t rowCount = h.rows;
  const int16_t firstRow = h.firstRow;
  const int16_t firstCol = h.firstCol;
  const int32_t cells = h.cells;
  std::string why;

  if (number < firstRow || number > h.lastRow) {
    printf("Error: Invalid row number: %d!\n", number);
    return -1;
  }
  if (!PackedHeaderValid(h, &why)) return corrupt(why.c_str());
  // Row numbers are absolute: in a file whose first row is 11, row 13 has k = 2.
  const int k = number - firstRow;
  if (k >= rowCount) return corrupt("row outside its row counts");
  const int pmYears = h.years();
  // Fewer years than the VAM file has are accepted and leave the later cache rows at 0; more would
  // run past the cache.
  if (pmYears > years) {
    printf("Error: %s holds %d years, more than the %d of the VAM file.\n", fileName.c_str(),
           pmYears, years);
    return -1;
  }
  const int64_t valuesAt = h.valuesAt();
  if (!PackedValuesFit(h, fileSize, &why)) return corrupt(why.c_str());

  std::fill(cache.begin(), cache.end(), 0.0f);
  if (!ReadAt(f, kPackedHeaderSize, 2 * static_cast<size_t>(rowCount), &bytes)) {
    return corrupt("row counts cut short");
  }
  // With row counts 2, 3, 1 and k = 2, before becomes 5, s becomes 1 and total 6.
  int64_t before = 0;
  int64_t total = 0;
  int s = 0;
  for (int i = 0; i < rowCount; ++i) {
    int16_t inRow = GetI16(bytes.data() + 2 * i);
    if (inRow < 0) return corrupt("negative row count");
    if (i < k) before += inRow;
    if (i == k) s = inRow;
    total += inRow;
  }
  // With total inside cells, before + s is too, so the reads below stay within the column numbers
  // and within each year's block.
  if (total > cells) return corrupt("row counts exceed the stored cells");

  std::vector<int> place(static_cast<size_t>(s));
  if (!ReadAt(f, h.columnsAt() + 2 * before, 2 * static_cast<size_t>(s), &bytes)) {
    return corrupt("column numbers cut short");
  }
  for (int j = 0; j < s; ++j) {
    int column = GetI16(bytes.data() + 2 * j);
    // Column 12 in a file whose first column is 10 goes to cache column 3. The check comes before
    // any value is stored because cacheAt makes none itself.
    place[static_cast<size_t>(j)] = column - firstCol + 1;
    if (place[static_cast<size_t>(j)] < 1 || place[static_cast<size_t>(j)] > cacheWidth) {
      printf("Error: column %d of %s is outside the %d columns of its entry.\n", column,
             fileName.c_str(), cacheWidth);
      return -1;
    }
  }
  std::vector<float> rowValues(static_cast<size_t>(s));
  for (int y = 1; y <= pmYears; ++y) {
    // Each year has a block of cells values: with 6 cells and 5 of them before the row, year 2
    // starts 4 * (6 + 5) = 44 bytes into the values.
    int64_t at = valuesAt + 4 * (static_cast<int64_t>(cells) * (y - 1) + before);
    // A row with no stored cells is a valid row of zeros, and nothing is read for it.
    if (s > 0 && (!SeekTo(f, at) || !ReadFloats(f, static_cast<size_t>(s), rowValues.data()))) {
      return corrupt("values cut short");
    }
    for (int j = 0; j < s; ++j) {
      cacheAt(y, place[static_cast<size_t>(j)]) = rowValues[static_cast<size_t>(j)];
    }
  }
  return 0;
}

// Numbers the elements of each column vector from 1, joins the number to the entry name and writes
// the names that match, to the console when output is null. ESC ends the listing early, also with
// 0.
int VamFile::listNames(FILE* output, const std::string& pattern, int wide) {
  auto write = [&](const char* text) {
    if (output) {
      fputs(text, output);
    } else {
      ConsolePrintf("%s", text);
    }
  };
  if (!output && count > 100) TheConsole().ClearScreen();
  int onLine = 0;
  int lines = 0;
  // Ends a line; on the console pages every 24 lines. False when ESC stops.
  auto endLine = [&]() {
    write("\n");
    onLine = 0;
    if (output || ++lines < 24) return true;
    lines = 0;
    ConsolePrintf("%s", MessageText("msglsc", 11));
    if (TheConsole().ReadKey() == kEsc) return false;
    TheConsole().ClearScreen();
    return true;
  };
  for (int i = 0; i < nvecs; ++i) {
    if (cols[i] != 1 || types[i] == 'p') continue;
    for (int k = 1; k <= rows[i]; ++k) {
      std::string element = entryName(i) + std::to_string(k);
      if (NameMatch(element.c_str(), pattern.c_str()) != 1) continue;
      char field[64];
      // Five fields of 15 make a wide line of 75 characters; a longer name widens its field, up to
      // the 63 the buffer holds.
      snprintf(field, sizeof field, "%-15s", element.c_str());
      write(field);
      ++onLine;
      if ((!wide || onLine == 5) && !endLine()) return 0;
    }
  }
  if (onLine > 0) write("\n");
  return 0;
}

int VamFile::summary(int16_t letterNumber) {
  ConsolePrintf("%s", MessageText("msgbk", 19));
  ConsolePrintf(MessageText("msgbk", 3), title.c_str());
  ConsolePrintf(MessageText("msgbk", 66), baseYear);
  ConsolePrintf(MessageText("msgbk", 5), periods);
  ConsolePrintf(MessageText("msgbk", 6), count);
  // Number 0 leaves this line out, and 1 passes the letter 'b'.
  if (letterNumber != 0) ConsolePrintf(MessageText("msgbk", 65), 'a' + letterNumber);
  return 0;
}
