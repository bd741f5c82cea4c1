/*
 * Builds an .xlsx file with libxlsxwriter and can tell later whether a file is one it built. Each
 * sheet is written as notes, a heading, data rows and charts that refer back to those rows by
 * sheet name and position. The library writes to a temporary file, which is read back into memory
 * after the workbook is closed and then removed. A custom document property marks the result; to
 * find it again, a small zip reader unpacks that one archive member and searches its XML.
 */
#include "report/xlsx_workbook.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "formats/file_util.h"
#include "store/bytes.h"

namespace {

// XlsxWorkbookBytes writes this pair and IsKivoWorkbook searches for it, so changing either means
// workbooks written before are no longer recognised.
constexpr const char* kMarkName = "written by";
constexpr const char* kMarkValue = "kivo-data";
// Rows a chart takes on its sheet (the library's default chart is 15 rows high).
constexpr lxw_row_t kChartRows = 18;
// The longest text a cell holds, in characters; bytes count here, to be safe.
constexpr size_t kCellTextMax = 32767;

// The unsigned result keeps a length of 0x8000 or more from turning into a huge size_t when it is
// widened.
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(GetI16(p));
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(GetI32(p));
}

// The contents of the archive member `name`, or false when the archive has
// none or it cannot be read. Only what a workbook needs: stored or deflated
// members, no zip64.
bool ZipMember(const std::vector<uint8_t>& zip, const std::string& name, std::string* out) {
  const size_t n = zip.size();
  // The end record takes 22 bytes without its comment, so n - 22 is the last place it can start.
  if (n < 22) return false;
  // The end of central directory record, searched back over its comment.
  size_t end = n - 22;
  for (;; --end) {
    if (U32(&zip[end]) == 0x06054b50) break;
    // The comment's length is a 16-bit field, so a record further back than this cannot exist.
    // Testing for 0 here also stops `end` from wrapping below zero.
    if (end == 0 || n - end > 22 + 65535) return false;
  }
  size_t entries = U16(&zip[end + 10]);
  size_t at = U32(&zip[end + 16]);
  for (size_t e = 0; e < entries; ++e) {
    if (at + 46 > n || U32(&zip[at]) != 0x02014b50) return false;
    const uint16_t method = U16(&zip[at + 10]);
    // Sizes come from the central directory because a local header may hold zeros when the sizes
    // follow the data.
    const size_t packed = U32(&zip[at + 20]), size = U32(&zip[at + 24]);
    const size_t nameLength = U16(&zip[at + 28]);
    // The name, extra field and comment follow the 46 fixed bytes; together they lead to the next
    // entry.
    const size_t skip = nameLength + U16(&zip[at + 30]) + U16(&zip[at + 32]);
    const size_t local = U32(&zip[at + 42]);
    if (at + 46 + nameLength > n) return false;
    const std::string member(reinterpret_cast<const char*>(&zip[at + 46]), nameLength);
    at += 46 + skip;
    if (member != name) continue;
    if (local + 30 > n || U32(&zip[local]) != 0x04034b50) return false;
    // The local header has its own name and extra lengths, and its extra field may differ from the
    // directory's, so the data's start is worked out from here.
    const size_t data = local + 30 + U16(&zip[local + 26]) + U16(&zip[local + 28]);
    // Comparing with n - data, after data <= n is known, avoids an overflowing sum. The 64 MiB
    // limit bounds the buffer that a size field in the file can ask for.
    if (data > n || packed > n - data || size > (64u << 20)) return false;
    if (method == 0) {
      out->assign(reinterpret_cast<const char*>(&zip[data]), packed);
      return packed == size;
    }
    if (method != 8) return false;
    out->assign(size, '\0');
    z_stream z{};
    // Negative window bits select raw deflate: zip members carry no zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(&zip[data]);
    z.avail_in = static_cast<uInt>(packed);
    z.next_out = reinterpret_cast<Bytef*>(out->data());
    z.avail_out = static_cast<uInt>(size);
    const int status = inflate(&z, Z_FINISH);
    // The buffer has exactly the stated size, so one call must both reach the stream's end and
    // fill it; data that is shorter or longer than stated fails. `out` may then hold a partial
    // text.
    const bool whole = status == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    return whole;
  }
  return false;
}

std::string ErrorText(lxw_error e) {
  return lxw_strerror(e);
}

// Formats by their text, made once each in the workbook.
class Formats {
 public:
  // The workbook owns the formats and frees them when it is closed, so this object must not be
  // used after workbook_close.
  explicit Formats(lxw_workbook* book) : book_(book) {}
  lxw_format* Number(const std::string& format) {
    // A null format makes the library write the cell with its default one.
    if (format.empty()) return nullptr;
    auto it = formats_.find(format);
    if (it != formats_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_);
    format_set_num_format(f, format.c_str());
    return formats_[format] = f;
  }
  lxw_format* Heading() {
    if (heading_ == nullptr) {
      heading_ = workbook_add_format(book_);
      format_set_bold(heading_);
      format_set_bg_color(heading_, 0xEEEEEE);
      format_set_bottom(heading_, LXW_BORDER_THIN);
      format_set_text_wrap(heading_);
    }
    return heading_;
  }

 private:
  lxw_workbook* book_;
  std::map<std::string, lxw_format*> formats_;
  lxw_format* heading_ = nullptr;
};

// A text as a cell holds it: at most 32767 bytes, cut before a whole UTF-8
// character.
std::string CellText(const std::string& text) {
  if (text.size() <= kCellTextMax) return text;
  // text[end] is the first byte dropped. If it continues a character, the cut moves back to that
  // character's first byte: a two-byte character at 32766 and 32767 is dropped whole, leaving
  // 32766 bytes.
  size_t end = kCellTextMax;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Names that differ only in case clash in a workbook, so the comparison ignores case: after
// "Output", a sheet "output" becomes "output 2".
std::string UniqueName(const std::string& wanted, std::vector<std::string>* taken) {
  std::string base = XlsxSheetName(wanted), name = base;
  auto used = [&](const std::string& n) {
    for (const std::string& t : *taken)
      if (strcasecmp(t.c_str(), n.c_str()) == 0) return true;
    return false;
  };
  for (int k = 2; used(name); ++k) {
    std::string suffix = " " + std::to_string(k);
    // The base is shortened to make room for the suffix: with " 2" at most 29 bytes of it stay,
    // which keeps the name within 31.
    name = base.substr(0, 31 - suffix.size()) + suffix;
  }
  taken->push_back(name);
  return name;
}

// `name` must be the name as made unique, not sheet.name, because the charts' ranges refer to the
// sheet by it. The first failed cell or chart ends the sheet and its error is returned.
lxw_error WriteSheet(lxw_workbook* book, Formats* formats, const XlsxSheet& sheet,
                     const std::string& name) {
  lxw_worksheet* ws = workbook_add_worksheet(book, name.c_str());
  if (ws == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  // Rows count from 0: with two notes the heading is in row 2 and the data starts in row 3.
  const lxw_row_t headerRow = static_cast<lxw_row_t>(sheet.notes.size());
  for (size_t i = 0; i < sheet.notes.size(); ++i)
    worksheet_write_string(ws, static_cast<lxw_row_t>(i), 0, CellText(sheet.notes[i]).c_str(),
                           nullptr);
  std::vector<size_t> widths;
  for (size_t c = 0; c < sheet.header.size(); ++c) {
    worksheet_write_string(ws, headerRow, static_cast<lxw_col_t>(c),
                           CellText(sheet.header[c]).c_str(), formats->Heading());
    // Headings wrap, so a long one widens its column to 24 at most; text in the data can widen it
    // further, up to 40.
    widths.push_back(std::min<size_t>(std::max<size_t>(sheet.header[c].size(), 8), 24));
  }
  for (size_t r = 0; r < sheet.rows.size(); ++r) {
    const lxw_row_t row = headerRow + 1 + static_cast<lxw_row_t>(r);
    for (size_t c = 0; c < sheet.rows[r].size(); ++c) {
      const XlsxCell& cell = sheet.rows[r][c];
      const lxw_col_t col = static_cast<lxw_col_t>(c);
      // A data row may be longer than the heading; its extra columns start at the least width.
      if (widths.size() <= c) widths.resize(c + 1, 8);
      // A cell of neither kind is not written and stays blank.
      if (cell.kind == XlsxCell::Kind::kNumber) {
        lxw_format* f = formats->Number(c < sheet.formats.size() ? sheet.formats[c] : "");
        if (lxw_error e = worksheet_write_number(ws, row, col, cell.number, f); e != LXW_NO_ERROR)
          return e;
        widths[c] = std::max<size_t>(widths[c], 12);
      } else if (cell.kind == XlsxCell::Kind::kText) {
        if (lxw_error e =
                worksheet_write_string(ws, row, col, CellText(cell.text).c_str(), nullptr);
            e != LXW_NO_ERROR)
          return e;
        widths[c] = std::min<size_t>(std::max(widths[c], cell.text.size() + 1), 40);
      }
    }
  }
  for (size_t c = 0; c < widths.size(); ++c)
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                         static_cast<double>(widths[c]), nullptr);
  worksheet_freeze_panes(ws, headerRow + 1, static_cast<lxw_col_t>(sheet.frozenColumns));

  // The last data row, or the heading's row when there is no data.
  const lxw_row_t last = headerRow + static_cast<lxw_row_t>(sheet.rows.size());
  for (size_t k = 0; k < sheet.charts.size(); ++k) {
    const XlsxChart& c = sheet.charts[k];
    lxw_chart* chart = workbook_add_chart(book, LXW_CHART_LINE);
    // Chart rows count from the first data row. With two notes and ten rows, `last` is 12;
    // firstRow 4 and rowCount 3 give rows 7 to 9. A rowCount of 0 runs to the last row, and a
    // count that is too large is cut there.
    const lxw_row_t from = headerRow + 1 + static_cast<lxw_row_t>(c.firstRow);
    const lxw_row_t to =
        c.rowCount == 0 ? last : std::min(last, from + static_cast<lxw_row_t>(c.rowCount) - 1);
    for (size_t column : c.columns) {
      lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
      const lxw_col_t x = static_cast<lxw_col_t>(c.categoryColumn);
      const lxw_col_t y = static_cast<lxw_col_t>(column);
      chart_series_set_categories(s, name.c_str(), from, x, to, x);
      chart_series_set_values(s, name.c_str(), from, y, to, y);
      // The series name is a reference to the heading cell, so the legend shows the column's
      // heading.
      chart_series_set_name_range(s, name.c_str(), headerRow, y);
    }
    chart_title_set_name(chart, c.title.c_str());
    if (!c.valueAxis.empty()) chart_axis_set_name(chart->y_axis, c.valueAxis.c_str());
    std::string axisFormat = c.valueFormat;
    // Without a format of its own, the value axis takes that of the first charted column.
    if (axisFormat.empty() && !c.columns.empty() && c.columns[0] < sheet.formats.size())
      axisFormat = sheet.formats[c.columns[0]];
    if (!axisFormat.empty()) chart_axis_set_num_format(chart->y_axis, axisFormat.c_str());
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    lxw_chart_options place{};
    place.x_scale = 1.5;
    // 15 default rows times 1.15 are 17.25, which fits in the kChartRows kept for each chart.
    place.y_scale = 1.15;
    place.object_position = LXW_OBJECT_DONT_MOVE_DONT_SIZE;
    // Charts stand under one another from row 0, with one blank column between them and the
    // heading's last column.
    if (lxw_error e = worksheet_insert_chart_opt(ws, static_cast<lxw_row_t>(k) * kChartRows,
                                                 static_cast<lxw_col_t>(sheet.header.size() + 1),
                                                 chart, &place);
        e != LXW_NO_ERROR)
      return e;
  }
  return LXW_NO_ERROR;
}

}  // namespace

XlsxCell XlsxNumber(double value) {
  XlsxCell cell;
  // NaN and infinity cannot be stored as a number in a cell, so the cell stays as constructed.
  if (std::isfinite(value)) {
    cell.kind = XlsxCell::Kind::kNumber;
    cell.number = value;
  }
  return cell;
}

XlsxCell XlsxText(std::string text) {
  XlsxCell cell;
  cell.kind = XlsxCell::Kind::kText;
  cell.text = std::move(text);
  return cell;
}

std::string XlsxDecimals(int decimals) {
  // 2 gives "#,##0.00"; 0 or less gives "#,##0", without a decimal point.
  return decimals > 0 ? "#,##0." + std::string(static_cast<size_t>(decimals), '0') : "#,##0";
}

std::string XlsxSheetName(const std::string& name) {
  std::string out;
  // strchr also finds the string's closing NUL, hence the separate test for '\0'.
  for (char c : name) out += std::strchr("[]:*?/\\", c) != nullptr && c != '\0' ? '-' : c;
  while (!out.empty() && out.front() == '\'') out.erase(0, 1);
  // The cut comes before the trimming of the end, since it can leave a blank or an apostrophe
  // last.
  if (out.size() > 31) out.resize(31);
  while (!out.empty() && (out.back() == '\'' || out.back() == ' ')) out.pop_back();
  if (out.empty()) return "sheet";
  // A name that reads as a cell ("ex1") or in R1C1 form would be taken for
  // one in the charts' references.
  size_t letters = 0;
  while (letters < out.size() && std::isalpha(static_cast<unsigned char>(out[letters]))) ++letters;
  const bool digitsAfter =
      letters < out.size() &&
      std::all_of(out.begin() + static_cast<long>(letters), out.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  // "R1C1" and "rc" match; the test of the first character lets a plain year such as "2020"
  // through unchanged.
  const bool r1c1 = out.find_first_not_of("RrCc0123456789") == std::string::npos &&
                    (out[0] == 'R' || out[0] == 'r' || out[0] == 'C' || out[0] == 'c');
  // Cutting to 30 first keeps the name within 31 with the underscore: "ex1" becomes "ex1_".
  if ((letters >= 1 && letters <= 3 && digitsAfter) || r1c1) out = out.substr(0, 30) + "_";
  return out;
}

bool XlsxWorkbookBytes(const std::vector<XlsxSheet>& sheets, std::vector<uint8_t>* bytes,
                       std::string* err) {
  // The library writes to a named file: a private temporary one, read back.
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kivo-data-XXXXXX";
  // mkstemp creates the file and puts its final name into `path`. Only the name is needed from
  // here on, so the descriptor is closed.
  int fd = mkstemp(path.data());
  if (fd < 0) {
    *err = "cannot create a temporary file for the workbook in " + path.substr(0, path.rfind('/')) +
           ": " + std::strerror(errno) + "; set TMPDIR to a folder that can be written";
    return false;
  }
  close(fd);
  lxw_workbook* book = workbook_new(path.c_str());
  if (book == nullptr) {
    std::remove(path.c_str());
    *err = "cannot start a workbook in " + path;
    return false;
  }
  lxw_error e = workbook_set_custom_property_string(book, kMarkName, kMarkValue);
  Formats formats(book);
  std::vector<std::string> names;
  for (const XlsxSheet& sheet : sheets) {
    // An error from setting the property or from an earlier sheet skips the remaining sheets.
    if (e != LXW_NO_ERROR) break;
    e = WriteSheet(book, &formats, sheet, UniqueName(sheet.name, &names));
  }
  // The workbook is closed (and freed) also after a failure.
  lxw_error closed = workbook_close(book);
  // The first error is kept; the one from closing counts only when all went well before.
  if (e == LXW_NO_ERROR) e = closed;
  // The library writes the file out in workbook_close, so it can be read only after that.
  bool read = e == LXW_NO_ERROR && ReadWholeFile(path, bytes, err);
  std::remove(path.c_str());
  if (e != LXW_NO_ERROR) *err = "cannot write the workbook: " + ErrorText(e);
  return read;
}

bool IsKivoWorkbook(const std::vector<uint8_t>& bytes) {
  std::string custom;
  // The signature of a zip's first local header is checked first, so other files are turned down
  // without a search for the archive's directory.
  if (bytes.size() < 4 || U32(bytes.data()) != 0x04034b50 ||
      !ZipMember(bytes, "docProps/custom.xml", &custom))
    return false;
  // The match is on the exact XML text, with the value directly after the name attribute.
  return custom.find(std::string("name=\"") + kMarkName + "\"><vt:lpwstr>" + kMarkValue +
                     "</vt:lpwstr>") != std::string::npos;
}

bool MayWriteWorkbook(const std::string& path, const std::string& option, std::string* err) {
  // The mark is inside the archive, so a file that starts as one is read whole.
  std::vector<uint8_t> whole;
  struct stat st;
  // A missing, empty or special file, or one of 1 GiB or more, leaves `whole` empty, which
  // IsKivoWorkbook rejects. A failed read has the same effect.
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      st.st_size < (1LL << 30)) {
    std::string ignored;
    if (!ReadWholeFile(path, &whole, &ignored)) whole.clear();
  }
  // The callback ignores its arguments and judges the copy read above, since the zip directory it
  // needs lies at the file's end.
  auto earlier = [&whole](const std::vector<uint8_t>&, uint64_t) { return IsKivoWorkbook(whole); };
  return MayReplaceOutput(path, earlier, "a workbook written by kivo-data", option, err);
}
