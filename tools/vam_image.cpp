#include "vam_image.h"

#include <cstring>
#include <map>
#include <tuple>

#include "file_util.h"
#include "store/bytes.h"

namespace {

constexpr size_t kTitleSize = 80;
constexpr size_t kPackedNameSize = 32;
constexpr size_t kStubSize = 30;

bool Fail(std::string_view fileName, std::string_view message, std::string* err) {
  *err = std::string(fileName) + ": " + std::string(message);
  return false;
}

}  // namespace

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
  if (!(layout.firstYear >= 0 && layout.lastYear >= layout.firstYear &&
        layout.lastYear - layout.firstYear < 10000))
    return Fail(fileName, "not a VAM file: its years make no sense", err);
  if (n < 0) return Fail(fileName, "not a VAM file: negative number of entries", err);
  if (m < 0) m = 0;
  for (int k = 0; k < m; ++k) layout.packedNames.push_back(r.Text(kPackedNameSize));
  std::vector<uint16_t> nameOffsets(static_cast<size_t>(n) + 1);
  for (auto& o : nameOffsets) o = static_cast<uint16_t>(r.I16());
  layout.entries.resize(static_cast<size_t>(n));
  std::vector<int32_t> sizes(static_cast<size_t>(n));
  for (auto& s : sizes) s = r.I32();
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
    e.name.assign(p, strnlen(p, nameOffsets[static_cast<size_t>(n)] - at));
    if (sizes[i] < 0) return Fail(fileName, "not a VAM file: negative entry size", err);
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

bool ReadVamImage(const std::string& path, VamImage* image, std::string* err) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, err)) return false;
  return DecodeVamFile(bytes, path, image, err);
}

bool IsMatrixEntry(const VamEntrySpec& e) {
  return e.rows > 1 && e.cols > 1;
}

int LineWidth(const VamEntrySpec& e) {
  return IsMatrixEntry(e) ? e.cols : e.values();
}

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
      return fail(f, "the header begins name,year,row");
    }
  }
  for (size_t k = 3; k < header.fields.size(); ++k)
    if (header.fields[k].text != std::to_string(k - 2))
      return fail(header.fields[k], "expected the column number " + std::to_string(k - 2));
  const size_t columns = header.fields.size() - 3;

  const VamLayout& layout = image->layout;
  const std::vector<int32_t> positions = layout.positions();
  const size_t nnpy = static_cast<size_t>(layout.nnpy());
  struct Change {
    size_t at;
    float value;
  };
  std::vector<Change> changes;
  std::map<std::tuple<int, int, int>, int> seen;  // (entry, year, row) -> line
  for (size_t rk = 1; rk < records.size(); ++rk) {
    const CsvRecord& rec = records[rk];
    const std::vector<CsvField>& f = rec.fields;
    if (f.size() < 3) return fail(f.back(), "expected name,year,row and the values");
    if (f.size() > header.fields.size())
      return fail(f[header.fields.size()], "more fields than the header has columns");
    int entry = layout.find(f[0].text);
    if (entry < 0) return fail(f[0], "no entry named " + f[0].text);
    const VamEntrySpec& e = layout.entries[static_cast<size_t>(entry)];
    if (e.type == 'p')
      return fail(f[0], e.name + " is a packed matrix: its values live in its packed file");
    long year;
    if (!ParseInteger(f[1].text, image->firstYear(), image->lastYear(), &year))
      return fail(f[1], "the year must lie in " + std::to_string(image->firstYear()) + "-" +
                            std::to_string(image->lastYear()));
    long row = 0;
    if (IsMatrixEntry(e)) {
      if (!ParseInteger(f[2].text, 1, e.rows, &row))
        return fail(f[2], e.name + " is a matrix: the row must be a number from 1 to " +
                              std::to_string(e.rows));
    } else if (!f[2].text.empty()) {
      return fail(f[2], e.name + " is a vector: leave the row empty");
    }
    size_t width = static_cast<size_t>(LineWidth(e));
    if (width > columns)
      return fail(f[0], e.name + " needs " + std::to_string(width) +
                            " value columns but the header has " + std::to_string(columns));
    size_t given = f.size() - 3;
    while (given > width && f[3 + given - 1].text.empty() && !f[3 + given - 1].quoted) --given;
    if (given != width) {
      const CsvField& at = given < width ? f.back() : f[3 + width];
      return fail(at, e.name + " takes " + std::to_string(width) + " values on a line, found " +
                          std::to_string(given));
    }
    auto key = std::make_tuple(entry, static_cast<int>(year), static_cast<int>(row));
    auto [it, fresh] = seen.emplace(key, rec.line);
    if (!fresh)
      return fail(f[0], "these values were given before, on line " + std::to_string(it->second));
    size_t base = static_cast<size_t>(year - image->firstYear()) * nnpy +
                  static_cast<size_t>(positions[static_cast<size_t>(entry)]) +
                  (row > 0 ? static_cast<size_t>(row - 1) * static_cast<size_t>(e.cols) : 0);
    for (size_t k = 0; k < width; ++k) {
      float v;
      if (!ParseFloat(f[3 + k].text, &v)) return fail(f[3 + k], "expected a number");
      changes.push_back({base + k, v});
    }
  }
  for (const Change& c : changes) image->records[c.at] = c.value;
  return true;
}

std::string VamCsv(const VamImage& image, const std::vector<int>& entries, int from, int to) {
  const VamLayout& layout = image.layout;
  std::vector<int> chosen = entries;
  if (chosen.empty())
    for (size_t i = 0; i < layout.entries.size(); ++i) chosen.push_back(static_cast<int>(i));
  int columns = 1;
  for (int i : chosen) {
    const VamEntrySpec& e = layout.entries[static_cast<size_t>(i)];
    if (e.type != 'p' && LineWidth(e) > columns) columns = LineWidth(e);
  }
  std::vector<std::string> head = {"name", "year", "row"};
  for (int k = 1; k <= columns; ++k) head.push_back(std::to_string(k));
  std::string out = CsvLine(head);
  const std::vector<int32_t> positions = layout.positions();
  const size_t nnpy = static_cast<size_t>(layout.nnpy());
  for (int i : chosen) {
    const VamEntrySpec& e = layout.entries[static_cast<size_t>(i)];
    if (e.type == 'p') continue;
    const std::string name = CsvQuote(e.name);
    int lines = IsMatrixEntry(e) ? e.rows : 1;
    int width = LineWidth(e);
    for (int y = from; y <= to; ++y) {
      size_t base = static_cast<size_t>(y - image.firstYear()) * nnpy +
                    static_cast<size_t>(positions[static_cast<size_t>(i)]);
      for (int r = 1; r <= lines; ++r) {
        out += name;
        out += ',';
        out += std::to_string(y);
        out += ',';
        if (IsMatrixEntry(e)) out += std::to_string(r);
        for (int k = 0; k < width; ++k) {
          out += ',';
          out += FormatFloat(image.records[base + static_cast<size_t>((r - 1) * width + k)]);
        }
        out += "\r\n";
      }
    }
  }
  return out;
}
