/*
 * Turns a layout with its values, or a dense packed matrix, into file bytes. A VAM file is the
 * encoded directory followed by the values year after year, built either whole in memory or in
 * pieces for a stream. A packed matrix is first searched for the cells in use, and that one list
 * then fixes the order of the column numbers and of each year's values.
 */
#include "images/vam_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/bytes.h"
#include "store/file_io.h"

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    *err = path + ": " + strerror(errno);
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a failed write. Buffered bytes may
  // reach the disk only then, so its result counts too.
  ok = fclose(f) == 0 && ok;
  if (!ok) *err = path + ": write failed";
  return ok;
}

}  // namespace

std::vector<uint8_t> VamFileBytes(const VamLayout& layout, const std::vector<float>& records) {
  ByteWriter w;
  w.bytes = EncodeVamDirectory(layout);
  size_t values = static_cast<size_t>(layout.years()) * static_cast<size_t>(layout.nnpy());
  // The layout decides the length: missing records become 0 and surplus ones are left out.
  for (size_t i = 0; i < values; ++i) w.F32(i < records.size() ? records[i] : 0.0f);
  return w.bytes;
}

bool WriteVamFileTo(FILE* out, const VamLayout& layout, const std::vector<float>& records) {
  const std::vector<uint8_t> head = EncodeVamDirectory(layout);
  if (StoreWrite(out, head.data(), head.size()) != head.size()) return false;
  size_t values = static_cast<size_t>(layout.years()) * static_cast<size_t>(layout.nnpy());
  std::vector<uint8_t> chunk(1 << 20);
  for (size_t i = 0; i < values;) {
    // A chunk holds 262144 values, so 300000 values go out as 262144 and then 37856. The inner
    // loop moves `i` on.
    size_t n = std::min(values - i, chunk.size() / 4);
    for (size_t k = 0; k < n; ++k, ++i)
      PutF32(chunk.data() + 4 * k, i < records.size() ? records[i] : 0.0f);
    if (StoreWrite(out, chunk.data(), 4 * n) != 4 * n) return false;
  }
  return true;
}

std::vector<uint8_t> PackedMatrixBytes(const PackedMatrixSpec& spec) {
  const int years = spec.lastYear - spec.firstYear + 1;
  // Years or cells absent from spec.values read as 0, so short input needs no padding.
  auto value = [&](int y, int r, int c) {
    if (y >= static_cast<int>(spec.values.size())) return 0.0f;
    size_t at = static_cast<size_t>(r) * static_cast<size_t>(spec.cols) + static_cast<size_t>(c);
    return at < spec.values[static_cast<size_t>(y)].size() ? spec.values[static_cast<size_t>(y)][at]
                                                           : 0.0f;
  };
  // Cells stored by rows: those not 0 in some year.
  std::vector<int16_t> perRow(static_cast<size_t>(spec.rows), 0);
  std::vector<std::pair<int, int>> cells;
  for (int r = 0; r < spec.rows; ++r) {
    for (int c = 0; c < spec.cols; ++c) {
      bool used = false;
      // One year that is not 0 is enough, and the cell is then stored for all years, zeros
      // included.
      for (int y = 0; y < years && !used; ++y) used = value(y, r, c) != 0.0f;
      if (!used) continue;
      cells.emplace_back(r, c);
      ++perRow[static_cast<size_t>(r)];
    }
  }
  PackedHeader h;
  h.title = spec.title;
  h.firstYear = spec.firstYear;
  h.lastYear = spec.lastYear;
  h.rows = spec.rows;
  h.cols = spec.cols;
  h.firstRow = spec.firstRow;
  h.firstCol = spec.firstCol;
  h.lastRow = static_cast<int16_t>(spec.firstRow + spec.rows - 1);
  h.lastCol = static_cast<int16_t>(spec.firstCol + spec.cols - 1);
  h.cells = static_cast<int32_t>(cells.size());
  ByteWriter w;
  w.bytes = EncodePackedHeader(h);
  for (int16_t n : perRow) w.I16(n);
  // Only columns are written, since the row counts tell where each row ends. With firstCol 5,
  // column index 2 is stored as 7.
  for (const auto& [r, c] : cells) w.I16(static_cast<int16_t>(spec.firstCol + c));
  for (int y = 0; y < years; ++y) {
    for (const auto& [r, c] : cells) w.F32(value(y, r, c));
  }
  return w.bytes;
}

bool WriteVamFile(const std::string& path, const VamLayout& layout,
                  const std::vector<float>& records, std::string* err) {
  return WriteBytes(path, VamFileBytes(layout, records), err);
}

bool WritePackedMatrix(const std::string& path, const PackedMatrixSpec& spec, std::string* err) {
  return WriteBytes(path, PackedMatrixBytes(spec), err);
}
