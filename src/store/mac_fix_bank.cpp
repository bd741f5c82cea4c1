/*
 * Opens a macro fix bank for reading, holds its index in memory and fetches values from the ".bnk"
 * file on demand. open() reads the 86-byte header, has decodeIndex() fill names, records and
 * texts, and then checks that the values of all fixes fit the file; status becomes 1 only after
 * that. The value readers refuse to work unless status is 1, and they share one open file, so each
 * seeks before it reads. One field table serves both decoding and EncodeMacFixRecords().
 */
#include "store/mac_fix_bank.h"

#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "store/bytes.h"
#include "store/file_io.h"
#include "store/fix_texts.h"

namespace {

// The definition record, 30 bytes, field by field: `io` reads each field into
// `f` (FixFieldsIn) or writes it from `f` (FixFieldsOut).
template <typename Io, typename F>
void MacFixRecordFields(Io& io, F& f) {
  // The order and widths of these calls are the file layout: 1 + 15 + 2 + 2 + 2 + 4 + 4 = 30
  // bytes. A change here alters reader and writer together.
  io.Char(f.spare);
  io.Text(f.carried, 15);
  io.I16(f.fromYear);
  io.I16(f.word18);
  io.I16(f.textLength);
  io.I32(f.textOffset);
  io.Skip(4);
}

// Leaves the file positioned at its end. A failure gives -1, which is below any size open() asks
// for, so the bank is then refused as too short.
long FileSize(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  return ftell(f);
}

}  // namespace

MacFixBank::MacFixBank() {
  bankName = "MacFixBank";
}

MacFixBank::~MacFixBank() = default;

// Drops whatever a partial decode left behind, so that the index lookups find no fix, and returns
// -1 for open() to pass on.
int MacFixBank::fail() {
  status = -1;
  records.clear();
  names.clear();
  nameOffsets.clear();
  namesLength = 0;
  count = 0;
  return -1;
}

int MacFixBank::open(const std::string& name) {
  // The previous bank is given up first: a failed open leaves no bank, not the old one.
  records.clear();
  names.clear();
  nameOffsets.clear();
  namesLength = 0;
  count = 0;
  file.reset();
  indexFile.reset();
  indexFileName.clear();
  title.clear();
  status = -1;
  bankName = "MacFixBank";
  fileName = name + ".bnk";

  file.reset(fopen(fileName.c_str(), "rb"));
  uint8_t header[86];
  if (!file || fread(header, 1, sizeof header, file.get()) != sizeof header) {
    printf("\r\nCannot open %s\r\nNo bank now assigned\r\n", fileName.c_str());
    kind = 'x';
    return fail();
  }
  ByteReader h(header, sizeof header);
  int16_t base = h.I16();
  int16_t first = h.I16();
  int16_t n = h.I16();
  title = h.Text(80);
  // 90 becomes 1990 and 1995 stays. A negative year remains only for a stored value below -1900,
  // such as -1901, which gives -1.
  int year = base < 1900 ? base + 1900 : base;
  if (n < 0 || year < 0) {
    std::fflush(stdout);
    std::fprintf(
        stderr, "\n%s cannot be used: %s; make it again with kivo-data macrofix compile.\n",
        fileName.c_str(), n < 0 ? "negative number of observations" : "negative base year");
    kind = 'x';
    return fail();
  }
  baseYear = static_cast<uint16_t>(year);
  firstPeriod = static_cast<uint16_t>(first);
  periods = static_cast<uint16_t>(n);
  frequency = 1;

  indexFileName = name + ".ind";
  indexFile.reset(fopen(indexFileName.c_str(), "rb"));
  if (!indexFile) {
    printf("\r\n Cannot open index file %s\r\nNo bank now assigned\r\n", indexFileName.c_str());
    return fail();
  }
  std::vector<uint8_t> bytes;
  std::string why, catalogue;
  if (!StoreReadAll(indexFile.get(), &bytes)) {
    printf("\r\nCannot fseek.\r\n");
    return fail();
  }
  if (!decodeIndex(bytes, &why, &catalogue)) {
    printf("%s", catalogue.c_str());
    if (!why.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "\n%s cannot be used: %s; make it again with kivo-data macrofix compile.\n",
                   indexFileName.c_str(), why.c_str());
    }
    return fail();
  }
  // Header plus count blocks of one byte and `periods` floats: 2 fixes of 10 years need 86 + 2 *
  // 41 = 168 bytes. This has to follow decodeIndex(), which sets count. A longer file is accepted.
  long need = 86 + static_cast<long>(count) * (4L * periods + 1);
  if (FileSize(file.get()) < need) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "\n%s cannot be used: it holds fewer than the values of its %d fixes; make it "
                 "again with kivo-data macrofix compile.\n",
                 fileName.c_str(), count);
    return fail();
  }
  kind = 'm';
  status = 1;
  return 0;
}

bool MacFixBank::decodeIndex(const std::vector<uint8_t>& bytes, std::string* why,
                             std::string* catalogue) {
  ByteReader r(bytes);
  uint16_t c = static_cast<uint16_t>(r.I16());
  if (r.failed) {
    *catalogue = "\r\nCannot read index file.\r\n";
    *why = "it ends before its number of fixes";
    return false;
  }
  // One offset more than there are fixes: the extra one gives the position of the last byte of the
  // names block, so offsets 0, 6, 11 for two fixes mean a block of 12 bytes.
  nameOffsets.resize(static_cast<size_t>(c) + 1);
  for (auto& o : nameOffsets) o = static_cast<uint16_t>(r.I16());
  if (r.failed) {
    *catalogue = "\r\nIndex file not read \r\n";
    *why = "it ends inside its name offsets";
    return false;
  }
  size_t blockLength = static_cast<size_t>(nameOffsets[c]) + 1;
  if (r.remaining() < blockLength) {
    *catalogue = "\r\nIndex file not read.\r\n";
    *why = "it ends inside its names";
    return false;
  }
  names.resize(blockLength);
  for (auto& ch : names) ch = static_cast<char>(r.U8());
  namesLength = static_cast<uint16_t>(blockLength);
  for (int k = 0; k < c; ++k) {
    uint16_t at = nameOffsets[static_cast<size_t>(k)];
    // A zero byte has to follow within the block; the strlen below and the copy in fixName() rely
    // on it to stop inside `names`.
    if (at >= blockLength || memchr(&names[at], 0, blockLength - at) == nullptr) {
      *why = "the name of fix " + std::to_string(k + 1) + " lies outside the names block";
      return false;
    }
    if (strlen(&names[at]) > static_cast<size_t>(kMaxMacroFixName)) {
      *why = "the name of fix " + std::to_string(k + 1) + " has more than " +
             std::to_string(kMaxMacroFixName) + " characters";
      return false;
    }
  }
  records.assign(c, MacFix());
  for (int k = 0; k < c; ++k) {
    FixFieldsIn in{r};
    MacFixRecordFields(in, records[static_cast<size_t>(k)]);
    if (r.failed) {
      *why = "it ends inside definition record " + std::to_string(k + 1);
      return false;
    }
  }
  // The texts start right after the last record, at the reader's present position.
  if (!ReadFixTexts(r, bytes.size(), r.pos(), records, c, "", why)) return false;
  // Set last, so that after open() has zeroed it no fix is visible until names, records and texts
  // have all passed.
  count = c;
  return true;
}

std::vector<uint8_t> EncodeMacFixRecords(const std::vector<MacFix>& records) {
  ByteWriter w;
  WriteFixRecordsAndTexts(w, records, 0,
                          [](FixFieldsOut& out, MacFix& f) { MacFixRecordFields(out, f); });
  return std::move(w.bytes);
}

int MacFixBank::fixName(int k, std::string* name) const {
  if (k < 0 || k >= count || static_cast<size_t>(k) + 1 >= nameOffsets.size()) return -1;
  uint16_t at = nameOffsets[static_cast<size_t>(k)];
  if (at >= names.size()) return -1;
  *name = &names[at];
  return 0;
}

// The pointer refers to the text inside `records`; it is valid only until the records are cleared
// or replaced, as open() does.
const char* MacFixBank::fixText(int k) const {
  if (k < 0 || k >= count) return nullptr;
  const MacFix& f = records[static_cast<size_t>(k)];
  return f.hasText ? f.text.c_str() : nullptr;
}

int16_t MacFixBank::startYear(int k) const {
  if (k < 0 || k >= count) return -1;
  return records[static_cast<size_t>(k)].fromYear;
}

long MacFixBank::valueAt(int k, int index) const {
  // 87 is the 86-byte header plus the first frequency byte. With 10 periods, value 2 of fix 1 is
  // at 87 + 41 + 8 = 136.
  return 87 + static_cast<long>(k) * (4L * periods + 1) + 4L * index;
}

bool MacFixBank::readValue(long at, float* value) const {
  uint8_t b[4];
  if (fseek(file.get(), at, SEEK_SET) != 0) {
    printf("\r\nCannot position to write.\n ");
    return false;
  }
  if (fread(b, 1, 4, file.get()) != 4) return false;
  *value = GetF32(b);
  return true;
}

int MacFixBank::fixval(int k, std::vector<float>& values) const {
  values.assign(periods, 0.0f);
  if (status != 1 || k < 0 || k >= count) return -1;
  FILE* f = file.get();
  // One byte before the first value is the frequency byte; starting there lets a single read take
  // the whole block, and the loop below skips that byte.
  if (fseek(f, valueAt(k, 0) - 1, SEEK_SET) != 0) {
    printf(" \n cannot fseek \n");
    return -1;
  }
  std::vector<uint8_t> b(1 + 4 * static_cast<size_t>(periods));
  if (fread(b.data(), 1, b.size(), f) != b.size()) {
    printf(" \n cannot read fix %d from %s\n ", k, fileName.c_str());
    return -1;
  }
  // Reached only after a complete read, so a failure leaves all zeros, never part of a series.
  for (size_t i = 0; i < periods; ++i) values[i] = GetF32(b.data() + 1 + 4 * i);
  return 0;
}

int MacFixBank::fixValueIn(int k, int16_t year, float* value) const {
  // With base year 1990, 1995 is index 5; a year before the base gives a negative index and is
  // refused without a message.
  int index = year - baseYear;
  if (status != 1 || k < 0 || k >= count || index < 0 || index >= periods) return -1;
  if (!readValue(valueAt(k, index), value)) {
    printf(" \n cannot read rho from %s\n ", fileName.c_str());
    return -1;
  }
  return 0;
}

int MacFixBank::readRho(int k, float* rho, int16_t* rs) const {
  if (status != 1 || k < 0 || k >= count) return -1;
  if (periods < 2) {
    printf(" \n cannot read rs from %s\n ", fileName.c_str());
    return -1;
  }
  if (!readValue(valueAt(k, 0), rho)) {
    printf(" \n cannot read rho from %s\n ", fileName.c_str());
    return -1;
  }
  // *rho is already stored here, so a caller should use it only when the result is 0.
  float r = 0;
  if (!readValue(valueAt(k, 1), &r)) {
    printf(" \n cannot read rs from %s\n ", fileName.c_str());
    return -1;
  }
  // A year as a real: values outside the 16-bit years are refused rather
  // than wrapped.
  if (!(r > -32768.0f && r < 32768.0f)) {
    // The test is written negated so that NaN, for which both comparisons are false, ends here
    // too.
    printf(" \n cannot read rs from %s\n ", fileName.c_str());
    return -1;
  }
  *rs = static_cast<int16_t>(r);
  return 0;
}

// Only fulfils the DataBank interface: `values` stays as passed, so the 0 does not mean that data
// was read.
int MacFixBank::readSeries(const std::string&, std::vector<float>&, int16_t) {
  return 0;
}

int MacFixBank::listNames(FILE*, const std::string&, int) {
  return 0;
}

// Prints what open() left in the fields, without touching the files.
int MacFixBank::summary(int16_t) {
  ConsolePrintf("\r\nIndex file read.\r\n");
  ConsolePrintf("\r\nTitle of assigned bank:\r\n%s", title.c_str());
  ConsolePrintf("\r\nBase year %d; first month covered %d", baseYear, firstPeriod);
  ConsolePrintf("\r\nMax observations per series %d.  ", periods);
  ConsolePrintf("Contains %d series.\n", count);
  return 0;
}

// Changes the title in memory only; the returned pointer is good until the title is next changed,
// by this method or by open().
const char* MacFixBank::setName(const std::string& text) {
  title = text;
  return title.c_str();
}
