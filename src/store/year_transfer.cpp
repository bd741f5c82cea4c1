#include "store/year_transfer.h"

#include <sys/uio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/failure_count.h"
#include "base/run_settings.h"
#include "store/bytes.h"
#include "store/declared_vars.h"
#include "store/file_io.h"
#include "store/vam_file.h"
#include "store/vesk_date.h"
#include "store/year_cache.h"

namespace {

VamFile& RecordFile(const matid& rec) {
  return *static_cast<VamFile*>(rec.bank);
}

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
