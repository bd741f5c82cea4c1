/*
 * Turns the directory of a yearly value store, and the header of a packed matrix file, into bytes
 * and back. A layout describes the entries, and the record length, value positions and start of
 * the data are worked out from them when needed. Encoding and decoding walk the same fields in the
 * same order, so a change on one side needs the same change on the other. Decoding compares each
 * block with the file's size before reading it, and fills the caller's layout only after the last
 * check has passed.
 */
#include "store/vam_layout.h"

#include <cmath>
#include <cstring>

#include "store/bytes.h"

// Both end years count: 1995 to 2020 gives 25 + 1 = 26.
int VamLayout::years() const {
  return static_cast<int>(std::trunc(static_cast<double>(lastYear) - firstYear)) + 1;
}

int32_t VamLayout::nnpy() const {
  // A negative recordLength means that the entries fill the record exactly, so its length is the
  // end of the last one.
  return recordLength >= 0 ? recordLength : positions().back();
}

// Gives one more element than there are entries, the last being the total. Sizes 12, packed, 30
// give 0, 12, 12, 42: a packed matrix takes no room in the record.
std::vector<int32_t> VamLayout::positions() const {
  std::vector<int32_t> p(entries.size() + 1, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    p[i + 1] = p[i] + (entries[i].type == 'p' ? 0 : entries[i].values());
  }
  return p;
}

// Adds up the bytes EncodeVamDirectory writes, so the first year's record follows them directly.
// One entry named gdp and no packed names give 102 + 4 + 4 + 6 + 1 + 4 + 60 = 181.
int32_t VamLayout::startpsn() const {
  size_t n = entries.size();
  size_t namesBytes = 0;
  for (const auto& e : entries) namesBytes += e.name.size() + 1;
  return static_cast<int32_t>(kVamHeaderSize + kVamPackedNameSize * packedNames.size() +
                              2 * (n + 1) + 4 * n + 2 * n * 3 + n + namesBytes +
                              2 * kVamStubSize * n);
}

int VamLayout::find(const std::string& name) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Counts in values, not bytes, from the start of the data area. year counts from 0 and k from 1:
// with 42 values a year and the entry at 12, year 2 and k = 3 give 84 + 12 + 2 = 98.
size_t VamLayout::valueIndex(int entry, int year, int k) const {
  return static_cast<size_t>(year) * static_cast<size_t>(nnpy()) +
         static_cast<size_t>(positions()[static_cast<size_t>(entry)]) + static_cast<size_t>(k - 1);
}

namespace {

void PutHeader(const VamHeader& h, ByteWriter* w) {
  w->F32(h.firstYear);
  w->F32(h.lastYear);
  w->I32(h.nnpy);
  w->I32(h.startpsn);
  w->I16(h.nvecs);
  w->I16(h.reserved);
  // The count is taken from the list itself, so it agrees with the names written below.
  w->I16(static_cast<int16_t>(h.packedNames.size()));
  w->Text(h.title, kVamTitleSize);
  for (const auto& p : h.packedNames) w->Text(p, kVamPackedNameSize);
}

}  // namespace

std::vector<uint8_t> EncodeVamHeader(const VamHeader& header) {
  ByteWriter w;
  PutHeader(header, &w);
  // bytes is a member of w, which a plain return would copy; the move hands the buffer over.
  return std::move(w.bytes);
}

std::vector<uint8_t> EncodeVamDirectory(const VamLayout& layout) {
  VamHeader h;
  h.firstYear = layout.firstYear;
  h.lastYear = layout.lastYear;
  h.nnpy = layout.nnpy();
  h.startpsn = layout.startpsn();
  h.nvecs = static_cast<int16_t>(layout.entries.size());
  h.reserved = layout.reserved;
  h.title = layout.title;
  h.packedNames = layout.packedNames;
  ByteWriter w;
  PutHeader(h, &w);
  // Offsets count the closing zero of each name: gdp and c give 0, 4 and, as the length of the
  // whole block, 6.
  uint16_t offset = 0;
  for (const auto& e : layout.entries) {
    w.I16(static_cast<int16_t>(offset));
    offset = static_cast<uint16_t>(offset + e.name.size() + 1);
  }
  w.I16(static_cast<int16_t>(offset));
  for (const auto& e : layout.entries) w.I32(e.values());
  for (const auto& e : layout.entries) w.I16(e.rows);
  for (const auto& e : layout.entries) w.I16(e.cols);
  for (const auto& e : layout.entries) w.I16(e.lags);
  for (const auto& e : layout.entries) w.U8(static_cast<uint8_t>(e.type));
  for (const auto& e : layout.entries) w.Text(e.name, e.name.size() + 1);
  for (const auto& e : layout.entries) w.Text(e.rowStub, kVamStubSize);
  for (const auto& e : layout.entries) w.Text(e.colStub, kVamStubSize);
  return std::move(w.bytes);
}

bool DecodeVamDirectory(const VamBytesAt& read, int64_t fileSize, VamLayout* out,
                        int32_t* startpsnOut, std::string* reason) {
  std::vector<uint8_t> bytes;
  if (fileSize < kVamHeaderSize || !read(0, kVamHeaderSize, &bytes)) {
    *reason = "header shorter than its fields";
    return false;
  }
  VamLayout layout;
  ByteReader head(bytes);
  layout.firstYear = head.F32();
  layout.lastYear = head.F32();
  const int32_t nnpy = head.I32();
  const int32_t startpsn = head.I32();
  const int16_t nvecs = head.I16();
  layout.reserved = head.I16();
  int16_t packedNameCount = head.I16();
  layout.title = head.Text(kVamTitleSize);

  // NaN and infinity must go before the comparisons and the arithmetic on the years. The bounds on
  // firstYear also keep its later conversion to int in range.
  if (!std::isfinite(layout.firstYear) || !std::isfinite(layout.lastYear) ||
      layout.firstYear < -32768.0f || layout.firstYear > 32767.0f) {
    *reason = "years out of range";
    return false;
  }
  const double span = std::trunc(static_cast<double>(layout.lastYear) - layout.firstYear);
  // The limit leaves at most 32767 years, which still fits the 16-bit year count of VamFile.
  if (span < 0 || span >= 32767) {
    *reason = "last year before first year";
    return false;
  }
  if (nnpy < 0 || startpsn < 0 || nvecs < 0) {
    *reason = "negative count or position in header";
    return false;
  }
  if (packedNameCount < 0) packedNameCount = 0;
  const int64_t n = nvecs;
  const int64_t m = packedNameCount;

  // Packed names and the name offsets, which give the names block length.
  int64_t at = kVamHeaderSize;
  // The block of names has no fixed length, so the directory takes two reads: the last offset in
  // this part tells how long the next one is. An empty directory still has that one offset, 2
  // bytes.
  int64_t part = kVamPackedNameSize * m + 2 * (n + 1);
  if (at + part > fileSize || !read(at, static_cast<size_t>(part), &bytes)) {
    *reason = "directory runs past the end of the file";
    return false;
  }
  ByteReader r(bytes);
  for (int64_t i = 0; i < m; ++i) layout.packedNames.push_back(r.Text(kVamPackedNameSize));
  std::vector<uint16_t> nameOffsets(static_cast<size_t>(n + 1));
  for (auto& o : nameOffsets) o = static_cast<uint16_t>(r.I16());
  const int64_t nameBytes = nameOffsets[static_cast<size_t>(n)];
  at += part;

  part = 4 * n + 2 * n * 3 + n + nameBytes + 2 * kVamStubSize * n;
  if (at + part > fileSize || !read(at, static_cast<size_t>(part), &bytes)) {
    *reason = "directory runs past the end of the file";
    return false;
  }
  at += part;
  ByteReader d(bytes);
  layout.entries.resize(static_cast<size_t>(n));
  std::vector<int32_t> sizes(static_cast<size_t>(n));
  for (auto& v : sizes) v = d.I32();
  for (auto& e : layout.entries) e.rows = d.I16();
  for (auto& e : layout.entries) e.cols = d.I16();
  for (auto& e : layout.entries) e.lags = d.I16();
  for (auto& e : layout.entries) e.type = static_cast<char>(d.U8());
  const size_t namesAt = d.pos();
  d.Skip(static_cast<size_t>(nameBytes));
  for (auto& e : layout.entries) e.rowStub = d.Text(kVamStubSize);
  for (auto& e : layout.entries) e.colStub = d.Text(kVamStubSize);
  if (d.failed) {
    *reason = "directory runs past the end of the file";
    return false;
  }
  const char* names = reinterpret_cast<const char*>(bytes.data() + namesAt);
  // With a zero as the last byte of the block, a name starting at any offset inside it ends inside
  // it too. The test for length 0 comes first, as there is no last byte then.
  if (n > 0 && (nameBytes == 0 || names[nameBytes - 1] != 0)) {
    *reason = "names block not terminated";
    return false;
  }
  int64_t place = 0;
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    VamEntrySpec& e = layout.entries[i];
    if (nameOffsets[i] >= nameBytes) {
      *reason = "name offset beyond the name block";
      return false;
    }
    e.name = names + nameOffsets[i];  // the block ends with a NUL
    if (sizes[i] < 0 || e.rows < 0 || e.cols < 0) {
      *reason = "negative size of " + e.name;
      return false;
    }
    // Both factors are at most 32767 and not negative by now, so the product fits in 32 bits.
    const int32_t cells = static_cast<int32_t>(e.rows) * e.cols;
    if (e.type == 'p') {
      if (e.lags < 0 || e.lags >= m) {
        *reason = "packed matrix " + e.name + " names no packed file";
        return false;
      }
    } else {
      if (cells != sizes[i]) {
        *reason = "size of " + e.name + " does not match its rows and columns";
        return false;
      }
      place += sizes[i];
    }
    // Tested after each entry, so that each one accepted ends within the year's record.
    if (place > nnpy) {
      *reason = "entries do not fit a year's record";
      return false;
    }
    // The size is kept only where it differs from rows times columns, which can happen for a
    // packed matrix alone; -1 stands for the product.
    e.size = sizes[i] == cells ? -1 : sizes[i];
  }
  // A start beyond the directory is accepted, so there may be a gap between the two.
  if (startpsn < at) {
    *reason = "data area overlaps the directory";
    return false;
  }
  const int64_t years = static_cast<int64_t>(span) + 1;
  if (startpsn + 4 * static_cast<int64_t>(nnpy) * years > fileSize) {
    *reason = "data area shorter than its " + std::to_string(years) + " years";
    return false;
  }
  // The entries may use less than a full record. Keeping the stored length then makes nnpy()
  // return it rather than their sum, which would misplace each year after the first.
  if (place != nnpy) layout.recordLength = nnpy;
  *out = std::move(layout);
  *startpsnOut = startpsn;
  return true;
}

std::vector<uint8_t> EncodePackedHeader(const PackedHeader& h) {
  ByteWriter w;
  w.Text(h.title.substr(0, kVamTitleSize - 1), kVamTitleSize);
  w.I16(h.firstYear);
  w.I16(h.lastYear);
  w.I16(0);
  w.I16(h.rows);
  w.I16(h.cols);
  w.I16(h.firstRow);
  w.I16(h.firstCol);
  w.I16(h.lastRow);
  w.I16(h.lastCol);
  w.I32(h.cells);
  w.Text("", kPackedHeaderSize - 102);  // a float, a byte, three floats, not used
  return std::move(w.bytes);
}

// header is changed only when the bytes hold all the fields, so the caller keeps its old values on
// false.
bool DecodePackedHeader(const std::vector<uint8_t>& bytes, PackedHeader* header) {
  ByteReader r(bytes);
  PackedHeader h;
  h.title = r.Text(kVamTitleSize);
  h.firstYear = r.I16();
  h.lastYear = r.I16();
  r.Skip(2);
  h.rows = r.I16();
  h.cols = r.I16();
  h.firstRow = r.I16();
  h.firstCol = r.I16();
  h.lastRow = r.I16();
  h.lastCol = r.I16();
  h.cells = r.I32();
  // The fields before this take 80 + 9 * 2 + 4 = 102 bytes; skipping the rest makes a header that
  // is cut short fail too.
  r.Skip(kPackedHeaderSize - 102);
  if (r.failed) return false;
  *header = std::move(h);
  return true;
}

// Equal first and last years pass. The column count is not tested here; pmload checks each column
// number against its cache instead.
bool PackedHeaderValid(const PackedHeader& h, std::string* why) {
  if (h.rows < 0 || h.cells < 0 || h.lastYear < h.firstYear) {
    *why = "negative counts";
    return false;
  }
  return true;
}

// Needs a header that PackedHeaderValid has accepted, since a negative count would make the sum
// too small. The product is taken in 64 bits, and a file that ends exactly with its last value
// passes.
bool PackedValuesFit(const PackedHeader& h, int64_t fileSize, std::string* why) {
  if (h.valuesAt() + 4 * static_cast<int64_t>(h.cells) * h.years() > fileSize) {
    *why = "data shorter than its years";
    return false;
  }
  return true;
}
