#include "store/declared_vars.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "arrays/vorm.h"
#include "base/console.h"
#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/pauses.h"
#include "base/run_settings.h"
#include "store/bytes.h"
#include "store/file_io.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_date.h"

// The directory itself is a program-wide object (driver/program_objects.cpp);
// the calendar and the count are plain scalars.
int16_t matcount = 0;
int16_t vamFirstYear = 0;
int16_t vamLastYear = 0;
int16_t matReserved = 0;
int16_t currentYear = 0;
int16_t periodCount = 0;

void markUnloaded(int16_t seq) {
  if (seq < 0 || seq > matcount || seq >= kDirectorySize) return;
  matids[seq].loaded = 'n';
}

namespace {

// What a declared array's Unload does: for a number within 0..matcount its
// record is marked not loaded, and the call is reported on standard output.
void OnUnload(int16_t seq) {
  if (seq < 0 || seq > matcount) return;
  markUnloaded(seq);
  std::printf(arrays_msg::kUnload, seq, matcount);
}

// What a declared Vector's destruction does: its record is marked not loaded
// and no record keeps a pointer to its elements (a lag record shares them).
void OnUnbind(int16_t seq, const float* block) {
  if (seq < 0 || seq > matcount) return;
  markUnloaded(seq);
  if (block == nullptr) return;
  for (int k = 0; k < matcount && k < kDirectorySize; ++k) {
    if (matids[k].values == block) matids[k].values = nullptr;
  }
}

// Writes every declared model variable into the current year of the VAM file
// and every bound macro series to the macro bank (the save of PauseOrSave).
void SaveYearAndSeries() {
  writeYear(currentYear);
  storeAll();
}

}  // namespace

void RegisterDirectoryHooks() {
  SetUnloadObserver(&OnUnload);
  SetUnbindObserver(&OnUnbind);
  SetPauseSaveAction(&SaveYearAndSeries);
}

namespace {

// Refuses a name that does not fit a record's name field.
bool NameFits(const char* name) {
  if (std::strlen(name) <= static_cast<size_t>(kMatidNameMax)) return true;
  printf("The name %s is longer than %d characters and cannot be declared.\n", name, kMatidNameMax);
  return false;
}

void SetName(matid& rec, const char* name) {
  std::memset(rec.name, 0, sizeof rec.name);
  std::memcpy(rec.name, name, std::strlen(name));
}

// Counts the declaration just filled in; the 351st ends the program.
void CountDeclaration(const char* name) {
  ++matcount;
  if (matcount > kMaxDeclared) {
    printf("Maximum number of matrices (%d) exceeded on %s.\n", matcount, name);
    ExitProgram(1);
  }
}

// Whether `object` is already bound to a record of the directory: declaring
// it again would leave that record pointing at storage about to be replaced.
bool AlreadyDeclared(const vorm& object, const void* bound, const char* name) {
  if (object.seq < 0 || object.seq >= matcount) return false;
  const matid& rec = matids[object.seq];
  if (rec.vector != bound && rec.matrix != bound) return false;
  printf("Cannot declare %s: the object is declared already as %s.\n", name, rec.name);
  return true;
}

VamFile& RecordFile(const matid& rec) {
  return *static_cast<VamFile*>(rec.bank);
}

// The run's years of one VAM file as values, from byte `first` of the file on.
struct YearCache {
  const DataBank* bank = nullptr;
  int64_t first = 0;
  std::vector<float> values;

  // The cached values of the `n` values at `offset` of `of`'s file, or null.
  float* Find(const DataBank* of, int64_t offset, size_t n) {
    if (of == nullptr || of != bank || offset < first || (offset - first) % 4 != 0) return nullptr;
    size_t at = static_cast<size_t>((offset - first) / 4);
    if (at > values.size() || n > values.size() - at) return nullptr;
    return values.data() + at;
  }
};

YearCache yearCache;

// The values of one year that readYear takes from the file with one read, and
// that writeYear gathers and writes with one write: the span from the first
// to the last value of the records it moves (the records of a model lie side
// by side in a year's record). Empty outside those calls.
YearCache readSpan, writeSpan;

// Empties a span (Find no longer finds anything) and keeps its values, so
// that the next year's span of the same size is neither allocated nor
// filled again before it is read into.
void Clear(YearCache* span) {
  span->bank = nullptr;
  span->first = 0;
}

// Reads `n` values at `offset` of the record's file with one seek and one
// read; returns the number of values that arrived.
size_t ReadValues(const matid& rec, int64_t offset, float* out, size_t n) {
  if (const float* cached = yearCache.Find(rec.bank, offset, n)) {
    std::memcpy(out, cached, sizeof(float) * n);
    return n;
  }
  if (const float* spanned = readSpan.Find(rec.bank, offset, n)) {
    std::memcpy(out, spanned, sizeof(float) * n);
    return n;
  }
  FILE* f = rec.bank->openFile();
  if (offset < 0 || fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  std::vector<uint8_t> bytes(n * 4);
  size_t got = fread(bytes.data(), 4, n, f);
  for (size_t i = 0; i < got; ++i) out[i] = GetF32(bytes.data() + 4 * i);
  return got;
}

// Writes `n` values at `offset` with one seek and one write; returns the
// number of values written.
size_t WriteValues(const matid& rec, int64_t offset, const float* in, size_t n) {
  if (float* spanned = writeSpan.Find(rec.bank, offset, n)) {
    std::memcpy(spanned, in, sizeof(float) * n);
    if (float* cached = yearCache.Find(rec.bank, offset, n))
      std::memcpy(cached, in, sizeof(float) * n);
    return n;
  }
  FILE* f = rec.bank->openFile();
  if (!f || !StoreSeek(f, offset)) return 0;
  std::vector<uint8_t> bytes(n * 4);
  for (size_t i = 0; i < n; ++i) PutF32(bytes.data() + 4 * i, in[i]);
  size_t put = StoreWrite(f, bytes.data(), bytes.size()) / 4;
  if (float* cached = yearCache.Find(rec.bank, offset, n))
    std::memcpy(cached, in, sizeof(float) * put);
  return put;
}

// The record's values for `year` begin here; -1 when the year is outside the file.
int64_t RecordOffset(const matid& rec, int year) {
  return RecordFile(rec).valueOffset(year, rec.position);
}

// Rows 1..rows of a matrix record, each of `cols` values, as row blocks.
bool MatrixRowsHeld(const matid& rec) {
  return rec.matrix && static_cast<int>(rec.matrix->rowTable.size()) >= rec.rows &&
         rec.matrix->cols >= rec.cols;
}

void AdvanceLagsOf(matid& rec) {
  if (rec.loaded == 'n') return;  // the lag matrix is gone
  Matrix* m = rec.matrix;
  int n = rec.rows > rec.cols ? rec.rows : rec.cols;
  if (!m || !rec.values || static_cast<int>(m->rowTable.size()) < rec.lags + 1 || m->cols < n) {
    return;
  }
  for (int lag = rec.lags; lag >= 2; --lag) {
    std::memcpy(m->rowTable[lag], m->rowTable[lag - 1], sizeof(float) * n);
  }
  std::memcpy(m->rowTable[1], rec.values, sizeof(float) * n);
  std::memcpy(m->rowTable[0], rec.values, sizeof(float) * n);
}

// Whether record `rec` is read in `year`, and from which year.
bool ReadsInYear(const matid& rec, int16_t year, int* from) {
  *from = year;
  switch (rec.readFlag) {
    case 'n':
      return false;
    case 'i':
      return year == FirstYear;
    case 'a':
      if (UseData == 'n' && year > FirstYear) return false;
      if (rec.lastDataYear >= year) return true;
      if (year != FirstYear) return false;
      *from = year - 1;
      return true;
    default:
      return true;
  }
}

// Whether readYear or writeYear moves record `rec` in one piece at `offset`:
// a vector or a matrix whose rows are held, of an open VAM file.
bool MovesWhole(const matid& rec) {
  if (rec.loaded == 'n' || !rec.bank || !rec.bank->openFile()) return false;
  if (rec.type == 'v') return rec.values != nullptr;
  return rec.type == 'm' && MatrixRowsHeld(rec);
}

// A record's place in a year's span, and the matrix block it is moved
// straight into or out of, when there is one: a matrix whose rows lie one
// after the other in its block, on a little-endian host (where the file's
// bytes are the values). Other records go through the span's values.
struct SpanPiece {
  int64_t at = 0, stop = 0;
  float* block = nullptr;
  int k = 0;
};

float* DirectBlock(const matid& rec) {
  // Below this a copy through the span's values costs less than the extra
  // system calls of moving the matrix on its own.
  constexpr int32_t kDirectValues = 65536;
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  if (rec.type != 'm' || rec.size < kDirectValues || !MatrixRowsHeld(rec) ||
      rec.matrix->cols != rec.cols)
    return nullptr;
  float* block = rec.matrix->block.get();
  for (int r = 0; r < rec.rows; ++r)
    if (rec.matrix->rowTable[r] != block + static_cast<size_t>(r) * rec.cols) return nullptr;
  return block;
}

// The pieces of the records `moves` chooses in `year`, in file order, and
// the byte span [*begin, *end) of the one VAM file they lie in; false when
// they lie in more than one file, overlap, or none is chosen. *tiled tells
// whether they fill the span without a gap.
template <typename Chooses>
bool YearSpan(int16_t year, Chooses moves, std::vector<SpanPiece>* pieces, const DataBank** bank,
              int64_t* begin, int64_t* end, bool* tiled) {
  *bank = nullptr;
  pieces->clear();
  for (int k = 0; k < matcount; ++k) {
    const matid& rec = matids[k];
    if (!moves(rec)) continue;
    int64_t at = RecordOffset(rec, year);
    if (at < 0 || (*bank != nullptr && *bank != rec.bank)) return false;
    *bank = rec.bank;
    pieces->push_back({at, at + 4 * static_cast<int64_t>(rec.size), DirectBlock(rec), k});
  }
  if (pieces->empty()) return false;
  std::sort(pieces->begin(), pieces->end(),
            [](const SpanPiece& a, const SpanPiece& b) { return a.at < b.at; });
  *begin = pieces->front().at;
  *end = *begin;
  *tiled = true;
  for (const SpanPiece& p : *pieces) {
    if (p.at < *end) return false;
    if (p.at > *end) *tiled = false;
    *end = p.stop;
  }
  return true;
}

// The span's value at byte position `a` of the file.
float* SpanValues(YearCache* span, int64_t a) {
  return span->values.data() + (a - span->first) / 4;
}

// Reads the span of [begin, end) into `span` with one seek and one read;
// false (span left empty) when it does not all arrive.
bool ReadSpan(const DataBank* bank, int64_t begin, int64_t end, YearCache* span) {
  Clear(span);
  size_t n = static_cast<size_t>(end - begin) / 4;
  span->values.resize(n);
  std::vector<iovec> pieces = {{span->values.data(), 4 * n}};
  if (StoreReadAt(bank->openFile(), begin, &pieces) != 4 * n) return false;
  F32sFromLittleEndian(span->values.data(), n);
  span->bank = bank;
  span->first = begin;
  return true;
}

std::vector<SpanPiece> readPieces, writePieces;
// By record: 1 when readYear read its matrix with the span, or writeYear
// writes it with the span, straight from or into its block.
std::vector<char> readDirectly, writtenDirectly;

// Before readYear's records: their values of `year` with one seek and
// consecutive reads (matrices straight into their blocks), unless the
// in-memory years hold them. A short read leaves the records to read one by
// one, each with its own message.
void ReadYearSpan(int16_t year) {
  Clear(&readSpan);
  readDirectly.assign(static_cast<size_t>(matcount), 0);
  // The in-memory years hold the whole year: every record is copied from there.
  if (const VamFile* cached = static_cast<const VamFile*>(yearCache.bank)) {
    const int64_t at = cached->valueOffset(year, 0);
    if (at >= 0 && yearCache.Find(cached, at, static_cast<size_t>(cached->nnpy))) return;
  }
  const DataBank* bank;
  int64_t begin = 0, end = 0;
  bool tiled;
  auto reads = [year](const matid& rec) {
    int from;
    return MovesWhole(rec) && ReadsInYear(rec, year, &from) && from == year;
  };
  if (!YearSpan(year, reads, &readPieces, &bank, &begin, &end, &tiled)) return;
  if (yearCache.Find(bank, begin, static_cast<size_t>(end - begin) / 4)) return;
  // A read that comes short must not have changed a matrix that follows the
  // record it stops in: straight into the blocks only in the directory's order.
  for (size_t i = 1; i < readPieces.size(); ++i) {
    if (readPieces[i].k > readPieces[i - 1].k) continue;
    for (SpanPiece& p : readPieces) p.block = nullptr;
    break;
  }
  readSpan.values.resize(static_cast<size_t>(end - begin) / 4);
  readSpan.first = begin;
  // Runs of pieces (and gaps) that go through the span's values are one piece
  // each of a single read.
  std::vector<iovec> pieces;
  auto readValues = [&](int64_t from, int64_t to) {
    if (to > from) pieces.push_back({SpanValues(&readSpan, from), static_cast<size_t>(to - from)});
  };
  int64_t pending = begin;
  for (const SpanPiece& p : readPieces) {
    if (!p.block) continue;
    readValues(pending, p.at);
    pieces.push_back({p.block, static_cast<size_t>(p.stop - p.at)});
    pending = p.stop;
  }
  readValues(pending, end);
  if (StoreReadAt(bank->openFile(), begin, &pieces) != static_cast<size_t>(end - begin)) {
    Clear(&readSpan);
    return;
  }
  F32sFromLittleEndian(readSpan.values.data(), readSpan.values.size());
  readSpan.bank = bank;
  for (const SpanPiece& p : readPieces)
    if (p.block) readDirectly[static_cast<size_t>(p.k)] = 1;
}

// Before writeYear's records: a span to gather their values of `year` in,
// holding the file's bytes where they leave gaps; matrices are written
// straight from their blocks.
void BeginWriteSpan(int16_t year) {
  Clear(&writeSpan);
  writtenDirectly.assign(static_cast<size_t>(matcount), 0);
  const DataBank* bank;
  int64_t begin = 0, end = 0;
  bool tiled;
  auto writes = [](const matid& rec) { return rec.writeFlag != 'n' && MovesWhole(rec); };
  if (!YearSpan(year, writes, &writePieces, &bank, &begin, &end, &tiled)) return;
  if (!tiled) {
    if (!ReadSpan(bank, begin, end, &writeSpan)) return;
  } else {
    writeSpan.values.resize(static_cast<size_t>(end - begin) / 4);
    writeSpan.bank = bank;
    writeSpan.first = begin;
  }
  for (const SpanPiece& p : writePieces)
    if (p.block) writtenDirectly[static_cast<size_t>(p.k)] = 1;
}

// Writes the gathered span with one seek and consecutive writes, and flushes
// it so that the year is in the file (and a failure shows) when writeYear
// returns; false when it does not all go out. The span is empty afterwards.
bool EndWriteSpan() {
  if (!writeSpan.bank) return true;
  F32sToLittleEndian(writeSpan.values.data(), writeSpan.values.size());
  FILE* f = writeSpan.bank->openFile();
  std::vector<iovec> pieces;
  auto writeValues = [&](int64_t from, int64_t to) {
    if (to > from) pieces.push_back({SpanValues(&writeSpan, from), static_cast<size_t>(to - from)});
  };
  int64_t pending = writeSpan.first;
  for (const SpanPiece& p : writePieces) {
    if (!p.block) continue;
    writeValues(pending, p.at);
    pieces.push_back({p.block, static_cast<size_t>(p.stop - p.at)});
    pending = p.stop;
  }
  const int64_t end = writeSpan.first + 4 * static_cast<int64_t>(writeSpan.values.size());
  writeValues(pending, end);
  const bool written =
      f &&
      StoreWriteAt(f, writeSpan.first, &pieces) == static_cast<size_t>(end - writeSpan.first) &&
      StoreFlush(f);
  Clear(&writeSpan);
  return written;
}

}  // namespace

int InitMat(VamFile& vam) {
  if (!vam.isOpen()) {
    ConsolePrintf("VamFile not opened in call to InitMat.\r\n");
    return -1;
  }
  RegisterDirectoryHooks();
  vamFirstYear = static_cast<int16_t>(vam.firstYear);
  vamLastYear = static_cast<int16_t>(vam.lastYear);
  matcount = 0;
  matReserved = 0;
  for (auto& rec : matids) rec = matid();
  return 0;
}

int declareVector(Vector& vector, const char* name, char readFlag, char writeFlag) {
  RegisterDirectoryHooks();
  VamFile& vam = vamFiles[0];
  if (!vam.isOpen()) {
    ConsolePrintf("VamFile not opened in Vector initialization.\r\n");
    return -1;
  }
  if (!NameFits(name) || AlreadyDeclared(vector, &vector, name)) return -1;
  int e = vam.find(name);
  if (e < 0) {
    CountFailureMessage();
    printf("No such vector as %s.\n", name);
    return -1;
  }
  int16_t rows = vam.rows[e];
  int16_t cols = vam.cols[e];
  if (rows >= 2 && cols >= 2) {
    printf("%s must be declared to be a matrix, not a vector.\n", name);
    return -1;
  }
  matid& rec = matids[matcount];
  rec.readFlag = readFlag;
  rec.writeFlag = writeFlag;

  vector.Release();
  vector.temporary = 'n';
  vector.setBounds(rows, cols, 1, 1);
  vector.count = static_cast<int16_t>(rows + cols - 1);
  vector.firstIndex = 1;
  if (vector.count < 0 || vector.count > Vector::kMaxCount) {
    printf("%dis an illegal number of elements for a vector.\n", vector.count);
    return -1;
  }
  if (vector.count > 0 && vector.allocateElements() != 0) {
    printf("Out of memory allocating %s.\n", name);
    return -1;
  }

  rec.bank = &vam;
  SetName(rec, name);
  rec.rows = rows;
  rec.cols = cols;
  vector.name = name;
  if (std::strcmp(name, "fix") == 0) fixVectorNumber = matcount;
  if (vam.types[e] == 'p' || vam.types[e] == 'P') {
    ConsolePrintf("Error: You are trying to declare a vector: %s.\r\n", name);
    ConsolePrintf("  In the Vam file it is a packed matrix!\r\n");
    PauseOrQuit();
    return -1;
  }
  rec.lags = vam.lags[e];
  rec.size = static_cast<int32_t>(rows) * cols;
  rec.position = vam.positions[e];
  rec.type = 'v';
  rec.rowTable = nullptr;
  rec.values = vector.elements.get();
  rec.vector = &vector;
  rec.matrix = nullptr;
  rec.packed = nullptr;
  rec.loaded = 'y';
  rec.lastDataYear = 0;
  vector.seq = matcount;
  CountDeclaration(name);
  vector.declared = 'y';
  vector.lastDataYear = 0;
  vector.arrayNumber = NextArrayNumber();
  return 0;
}

int declareMatrix(Matrix& matrix, const char* name, char readFlag, char writeFlag) {
  RegisterDirectoryHooks();
  VamFile& vam = vamFiles[0];
  if (!vam.isOpen()) {
    ConsolePrintf("VamFile not opened in Vector initialization.\r\n");
    return -1;
  }
  if (!NameFits(name) || AlreadyDeclared(matrix, &matrix, name)) return -1;
  int e = vam.find(name);
  if (e < 0) {
    CountFailureMessage();
    printf("No such matrix as %s.\n", name);
    return -1;
  }
  if (vam.types[e] == 'v' && (vam.lags[e] & 0xff) == 0) {
    ConsolePrintf(
        "The vector %s does not have any lags!  Cannot be declared as a matrix.\n\r"
        "Change the value in the lags column and then remake your HIST.VAM file.\n\r",
        name);
    PauseOrQuit();
  }
  matid& rec = matids[matcount];
  rec.readFlag = readFlag;
  rec.writeFlag = writeFlag;
  matrix.temporary = 'n';

  rec.bank = &vam;
  SetName(rec, name);
  rec.rows = vam.rows[e];
  rec.cols = vam.cols[e];
  rec.lags = vam.lags[e];
  // Lagged values: rows 0..lags, each as long as the vector.
  int16_t shapeRows = rec.rows;
  int16_t shapeCols = rec.cols;
  int16_t firstRow = 1;
  if (rec.lags > 0) {
    shapeRows = static_cast<int16_t>(rec.lags + 1);
    shapeCols = rec.rows > rec.cols ? rec.rows : rec.cols;
    firstRow = 0;
  }
  if (vam.types[e] == 'p' || vam.types[e] == 'P') {
    ConsolePrintf("Error: You are trying to declare a matrix: %s.\r\n", name);
    ConsolePrintf("  In the Vam file it is a packed matrix!\r\n");
    PauseOrQuit();
    return -1;
  }
  rec.size = static_cast<int32_t>(rec.rows) * rec.cols;
  rec.position = vam.positions[e];
  rec.type = 'm';
  rec.values = nullptr;
  rec.rowTable = nullptr;
  rec.packed = nullptr;
  if (rec.lags > 0) {
    if (rec.rows > 1 && rec.cols > 1) {
      printf("Not prepared for lagged matrices like %s.\n", name);
      return -1;
    }
    rec.type = 'l';
    const matid* vectorRecord = nullptr;
    for (int k = 0; k < matcount && !vectorRecord; ++k) {
      if (std::strcmp(matids[k].name, name) == 0 && matids[k].type == 'v') {
        vectorRecord = &matids[k];
      }
    }
    if (!vectorRecord) {
      printf("The declaration of the lagged values of %s as a matrix must come after\n", name);
      printf("   the declaration as a vector.\n");
      ExitProgram(1);
    }
    rec.values = vectorRecord->values;
  }

  matrix.Release();
  matrix.setBounds(shapeRows, shapeCols, firstRow, 1);
  if (matrix.allocateRows() != 0) {
    printf("Out of memory assigning %s.\n", name);
    ExitProgram(1);
  }
  matrix.lastDataYear = 0;
  rec.lastDataYear = 0;
  rec.rowTable = &matrix.rowTable;
  rec.matrix = &matrix;
  rec.vector = nullptr;
  matrix.seq = matcount;
  rec.loaded = 'y';
  CountDeclaration(name);
  matrix.declared = 'y';
  matrix.name = name;
  return 0;
}

namespace {

// The records of readYear, one after the other.
int ReadRecords(int16_t year) {
  for (int k = 0; k < matcount; ++k) {
    matid& rec = matids[k];
    if (rec.loaded == 'n') continue;
    if (!rec.bank || !rec.bank->openFile()) {
      printf("fpo is 0\n");
      continue;
    }
    int from = year;
    if (!ReadsInYear(rec, year, &from)) continue;
    size_t size = static_cast<size_t>(rec.size);
    if (rec.type == 'v') {
      if (rec.values && ReadValues(rec, RecordOffset(rec, from), rec.values, size) < size) {
        CountFailureMessage();
        printf("Error reading vector %d.\n", k);
        return -1;
      }
    } else if (rec.type == 'm') {
      if (!MatrixRowsHeld(rec)) continue;
      if (static_cast<size_t>(k) < readDirectly.size() && readDirectly[k]) continue;
      const int64_t at = RecordOffset(rec, from);
      const float* spanned = readSpan.Find(rec.bank, at, size);
      if (!spanned) spanned = yearCache.Find(rec.bank, at, size);
      if (spanned) {
        for (int r = 0; r < rec.rows; ++r)
          std::memcpy(rec.matrix->rowTable[r], spanned + static_cast<size_t>(r) * rec.cols,
                      sizeof(float) * rec.cols);
        continue;
      }
      std::vector<float> all(size);
      size_t got = ReadValues(rec, at, all.data(), size);
      for (size_t r = 0, done = 0; r < static_cast<size_t>(rec.rows) && done < got; ++r) {
        size_t n = got - done < static_cast<size_t>(rec.cols) ? got - done : rec.cols;
        std::memcpy(rec.matrix->rowTable[r], all.data() + done, sizeof(float) * n);
        done += static_cast<size_t>(rec.cols);
      }
      if (got < size) {
        CountFailureMessage();
        printf("Error reading matrix %d.\n", static_cast<int>(got / rec.cols) + 1);
        return -1;
      }
    } else if (rec.type == 'l' && year <= FirstYear) {
      if (!rec.matrix || static_cast<int>(rec.matrix->rowTable.size()) < rec.lags + 1 ||
          rec.matrix->cols < rec.size) {
        continue;
      }
      for (int m = 0; m <= rec.lags; ++m) {
        float* row = rec.matrix->rowTable[m];
        if (ReadValues(rec, RecordOffset(rec, from - m), row, size) < size) {
          CountFailureMessage();
          printf("Error reading lagged values of vector %d.\n", m);
          return -1;
        }
      }
    }
  }
  return 0;
}

}  // namespace

int readYear(int16_t year) {
  periodCount = static_cast<int16_t>((VeskDate(year, 1, 1) - BankStartDate) + 1);
  ReadYearSpan(year);
  int status = ReadRecords(year);
  Clear(&readSpan);
  return status;
}

int advanceLags() {
  for (int k = 0; k < matcount; ++k) {
    if (matids[k].type == 'l') AdvanceLagsOf(matids[k]);
  }
  return 0;
}

namespace {

// The records of writeYear, one after the other; `advance` advances the
// lagged values on the way.
int WriteRecords(int16_t year, bool advance) {
  // The year counts as stored only once the files have taken it.
  std::vector<FILE*> written;
  for (int k = 0; k < matcount; ++k) {
    matid& rec = matids[k];
    if (advance && rec.type == 'l') AdvanceLagsOf(rec);
    if (rec.writeFlag == 'n') continue;
    // A record whose matrix has been destroyed has nothing left to write.
    if (rec.loaded == 'n' || !rec.bank || !rec.bank->openFile()) continue;
    size_t size = static_cast<size_t>(rec.size);
    if (std::find(written.begin(), written.end(), rec.bank->openFile()) == written.end()) {
      written.push_back(rec.bank->openFile());
    }
    if (rec.type == 'v') {
      if (rec.values && WriteValues(rec, RecordOffset(rec, year), rec.values, size) < size) {
        CountFailureMessage();
        printf("Error writing vector %d.\n", k);
        return -1;
      }
    } else if (rec.type == 'm') {
      if (!MatrixRowsHeld(rec)) continue;
      const int64_t at = RecordOffset(rec, year);
      if (float* spanned = writeSpan.Find(rec.bank, at, size)) {
        float* cached = yearCache.Find(rec.bank, at, size);
        const bool direct = static_cast<size_t>(k) < writtenDirectly.size() && writtenDirectly[k];
        for (int r = 0; r < rec.rows; ++r) {
          const size_t row = static_cast<size_t>(r) * rec.cols;
          if (!direct)
            std::memcpy(spanned + row, rec.matrix->rowTable[r], sizeof(float) * rec.cols);
          if (cached) std::memcpy(cached + row, rec.matrix->rowTable[r], sizeof(float) * rec.cols);
        }
        RecordFile(rec).dropCachedRows(rec.name);
        continue;
      }
      std::vector<float> all(size);
      for (int r = 0; r < rec.rows; ++r) {
        std::memcpy(all.data() + static_cast<size_t>(r) * rec.cols, rec.matrix->rowTable[r],
                    sizeof(float) * rec.cols);
      }
      size_t put = WriteValues(rec, RecordOffset(rec, year), all.data(), size);
      RecordFile(rec).dropCachedRows(rec.name);
      if (put < size) {
        CountFailureMessage();
        printf("Error writing matrix %d.\n", static_cast<int>(put / rec.cols) + 1);
        return -1;
      }
    }
  }
  for (FILE* f : written) {
    if (!StoreFlush(f)) {
      CountFailureMessage();
      printf("Error writing year %d.\n", year);
      return -1;
    }
  }
  return 0;
}

}  // namespace

int writeYear(int16_t year) {
  for (VamFile& vam : vamFiles) vam.forgetYear(year);
  BeginWriteSpan(year);
  int status = WriteRecords(year, true);
  // A span that does not all go out is written again record by record, so
  // that the first record that fails is the one reported.
  if (!EndWriteSpan()) status = WriteRecords(year, false);
  return status;
}

int readVectorYear(Vector& vector, VamFile& vam, const char* name, int16_t year) {
  int e = vam.isOpen() ? vam.find(name) : -1;
  if (e < 0 || vam.types[e] == 'p') {
    printf("No such vector as %s.\n", name);
    return -1;
  }
  if (vam.rows[e] != vector.rows || vam.cols[e] != vector.cols) {
    CountFailureMessage();
    printf("Vector %s has wrong dimensions!\n", name);
    printf("Rows = %d.  Columns = %d.  Declared (%d,%d).\n", vam.rows[e], vam.cols[e], vector.rows,
           vector.cols);
    return -1;
  }
  size_t n = static_cast<size_t>(vector.held());
  int64_t offset = vam.valueOffset(year, vam.positions[e]);
  if (const float* cached = yearCache.Find(&vam, offset, n)) {
    std::memcpy(vector.elements.get(), cached, sizeof(float) * n);
    return 0;
  }
  std::vector<uint8_t> bytes(n * 4);
  FILE* f = vam.openFile();
  if (offset < 0 || fseek(f, static_cast<long>(offset), SEEK_SET) != 0 ||
      fread(bytes.data(), 4, n, f) < n) {
    CountFailureMessage();
    printf("Error reading vector.\n");
    return -1;
  }
  for (size_t i = 0; i < n; ++i) vector.elements[i] = GetF32(bytes.data() + 4 * i);
  return 0;
}

void UseYearCache(bool on) {
  yearCache = YearCache();
  KeepSeriesCopies(on);
  if (!on) return;
  VamFile& vam = vamFiles[0];
  FILE* f = vam.openFile();
  if (f == nullptr) return;
  int longestLag = 0;
  for (int k = 0; k < matcount; ++k) {
    if (matids[k].type == 'l' && matids[k].lags > longestLag) longestLag = matids[k].lags;
  }
  int from = FirstYear - longestLag - 1;
  int to = LastYear;
  if (from < vamFirstYear) from = vamFirstYear;
  if (to > vamLastYear) to = vamLastYear;
  int64_t first = vam.valueOffset(from, 0);
  int64_t last = vam.valueOffset(to, 0);
  if (first < 0 || last < first || fseek(f, static_cast<long>(first), SEEK_SET) != 0) return;
  size_t n = static_cast<size_t>((last - first) / 4) + static_cast<size_t>(vam.nnpy);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(n * 4);
    yearCache.values.resize(n);
  } catch (const std::bad_alloc&) {
    yearCache = YearCache();  // too large to hold: every value comes from the file
    return;
  }
  // A file cut short holds fewer values; the rest are read (and fail) as before.
  size_t got = fread(bytes.data(), 4, n, f);
  yearCache.values.resize(got);
  for (size_t i = 0; i < got; ++i) yearCache.values[i] = GetF32(bytes.data() + 4 * i);
  yearCache.bank = &vam;
  yearCache.first = first;
}
