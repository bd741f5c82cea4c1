/*
 * Turns the bytes of a bank and its index into an image in memory, merges CSV values into that
 * image and prints it as CSV. Decoding takes the header first, since the number of periods fixes
 * the record size, then the index, which gives the number of series and their names. Both decoding
 * and merging build a separate image that replaces the caller's only after the last check. A
 * series is known by its position in the image, so lookups, CSV columns and output all work with
 * that number.
 */
#include "images/bank_image.h"

#include <cstring>
#include <map>
#include <set>

#include "formats/file_util.h"
#include "store/bytes.h"
#include "store/vesk_bank.h"

namespace {

constexpr int kMaxSeries = 3000;
constexpr size_t kMaxNameChars = 29980;  // a bank is full at 29981 characters of names
constexpr size_t kMaxSeriesName = 31;

bool Fail(std::string_view file, std::string_view message, std::string* err) {
  *err = std::string(file) + ": " + std::string(message);
  return false;
}

bool ValidSeriesName(std::string_view name) {
  if (name.empty() || name.size() > kMaxSeriesName) return false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail the
  // blank test, while here they are accepted.
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"' || c == 0x7f) return false;
  return true;
}

}  // namespace

std::string BankBaseName(std::string_view name) {
  std::string s(name);
  for (const char* ext : {".bnk", ".ind"}) {
    size_t n = std::strlen(ext);
    // The strict size test keeps a name that is nothing but an extension, and at most one
    // extension is removed: "hist.bnk.ind" gives "hist.bnk".
    if (s.size() > n && s.compare(s.size() - n, n, ext) == 0) return s.substr(0, s.size() - n);
  }
  return s;
}

bool DecodeVeskBank(const std::vector<uint8_t>& bank, const std::vector<uint8_t>& index,
                    std::string_view base, VeskBankImage* image, std::string* err) {
  std::string bankName = std::string(base) + ".bnk";
  std::string indexName = std::string(base) + ".ind";
  VeskHeader header;
  std::string why;
  if (!DecodeVeskHeader(bank, &header, &why)) return Fail(bankName, "not a Vesk bank: " + why, err);
  VeskBankImage out;
  out.baseYear = header.baseYear;
  out.firstPeriod = header.firstPeriod;
  out.periods = header.periods;
  out.title = header.title;
  // Smaller base years count from 1900, so 95 becomes 1995; the CSV functions below compare
  // against full years.
  if (out.baseYear < 1900) out.baseYear = static_cast<int16_t>(out.baseYear + 1900);

  std::vector<uint16_t> offsets;
  std::vector<char> block;
  int message = 0;
  if (!DecodeVeskIndex(index, &offsets, &block, &why, &message))
    return Fail(indexName, "not a Vesk index: " + why, err);
  const size_t count = offsets.size() - 1;
  // One frequency byte and a 4-byte float per period: 40 periods make a record of 161 bytes. The
  // length test below covers all the records at once, so the loop needs no check of its own.
  const size_t record = 1 + 4 * static_cast<size_t>(out.periods);
  if (bank.size() < static_cast<size_t>(kVeskHeaderSize) + record * count)
    return Fail(bankName,
                "the bank is shorter than " + std::to_string(count) + " series of " +
                    std::to_string(out.periods) + " observations",
                err);
  for (size_t k = 0; k < count; ++k) {
    VeskSeriesImage s;
    s.name = block.data() + offsets[k];  // each name ends inside the block
    const uint8_t* p = bank.data() + VeskRecordOffset(static_cast<long>(k), out.periods);
    s.frequency = p[0];
    s.values.resize(static_cast<size_t>(out.periods));
    for (size_t v = 0; v < s.values.size(); ++v) s.values[v] = GetF32(p + 1 + 4 * v);
    out.series.push_back(std::move(s));
  }
  *image = std::move(out);
  return true;
}

bool ReadVeskBankImage(const std::string& base, VeskBankImage* image, std::string* err) {
  std::vector<uint8_t> bank, index;
  if (!ReadWholeFile(base + ".bnk", &bank, err)) return false;
  if (!ReadWholeFile(base + ".ind", &index, err)) return false;
  return DecodeVeskBank(bank, index, base, image, err);
}

int FindSeries(const VeskBankImage& image, std::string_view name) {
  for (size_t k = 0; k < image.series.size(); ++k)
    if (image.series[k].name == name) return static_cast<int>(k);
  return -1;
}

bool ApplyBankCsv(const std::vector<CsvRecord>& records, std::string_view fileName,
                  VeskBankImage* image, std::string* err) {
  auto fail = [&](const CsvField& f, std::string_view message) {
    *err = Located(fileName, f.line, f.column, message);
    return false;
  };
  if (records.empty()) {
    *err = Located(fileName, 1, 1, "the file is empty: expected the header year,SERIES,...");
    return false;
  }
  const CsvRecord& header = records[0];
  if (header.fields[0].text != "year")
    return fail(header.fields[0], header.fields[0].text.find(';') != std::string::npos
                                      ? "the header begins year, its fields separated by commas, "
                                        "not semicolons"
                                      : "the header begins year");
  if (image->periods <= 0) return fail(header.fields[0], "the bank holds no observations");
  VeskBankImage next = *image;
  std::vector<int> column;  // series number of each value column
  std::set<std::string> names;
  // A name costs its length plus one, so "gdp" counts 4; the names already in the bank use up the
  // limit too.
  size_t nameChars = 0;
  for (const VeskSeriesImage& s : next.series) nameChars += s.name.size() + 1;
  for (size_t k = 1; k < header.fields.size(); ++k) {
    const CsvField& f = header.fields[k];
    if (!ValidSeriesName(f.text))
      return fail(f, "a series name has 1 to 31 characters without blanks, commas or quotes");
    if (!names.insert(f.text).second) return fail(f, "the series " + f.text + " appears twice");
    int s = FindSeries(next, f.text);
    if (s < 0) {
      nameChars += f.text.size() + 1;
      // The test runs before the addition: a bank of 2998 series can take one more, one of 2999
      // cannot.
      if (next.series.size() + 1 >= static_cast<size_t>(kMaxSeries) || nameChars > kMaxNameChars)
        return fail(f, "the bank is full");
      VeskSeriesImage fresh;
      fresh.name = f.text;
      // A new series starts out all missing, so years without a CSV line stay missing.
      fresh.values.assign(static_cast<size_t>(next.periods > 0 ? next.periods : 0), kMissingValue);
      next.series.push_back(std::move(fresh));
      s = static_cast<int>(next.series.size()) - 1;
    }
    // Field k of a line belongs to column[k - 1], as field 0 is the year. New series go to the
    // end, so numbers stored earlier stay valid.
    column.push_back(s);
  }
  const int first = next.baseYear;
  const int last = next.baseYear + next.periods - 1;
  std::map<long, int> years;
  for (size_t rk = 1; rk < records.size(); ++rk) {
    const std::vector<CsvField>& f = records[rk].fields;
    long year;
    if (!ParseInteger(f[0].text, first, last, &year))
      return fail(f[0],
                  "the year must lie in " + std::to_string(first) + "-" + std::to_string(last));
    // A repeated year is not inserted; the iterator then points at the first entry, whose line
    // number the message quotes.
    auto [it, fresh] = years.emplace(year, records[rk].line);
    if (!fresh)
      return fail(f[0], "the year " + std::to_string(year) + " was given before, on line " +
                            std::to_string(it->second));
    if (f.size() > header.fields.size())
      return fail(f[header.fields.size()], ExtraFieldsProblem(f, header.fields.size()));
    if (f.size() < header.fields.size())
      return fail(f.back(), "fewer fields than the header has columns");
    for (size_t k = 1; k < f.size(); ++k) {
      float v = kMissingValue;
      // Only an unquoted empty field counts as missing, and it overwrites the old value; a quoted
      // empty one goes to ParseFloat.
      if (!(f[k].text.empty() && !f[k].quoted) && !ParseFloat(f[k].text, &v))
        return fail(f[k], IsOutOfFloatRange(f[k].text) ? kOutOfFloatRange
                                                       : "expected a number or an empty field");
      // The year was checked against first and last above, so the index fits: with base year 1990,
      // 1995 goes to index 5.
      next.series[static_cast<size_t>(column[k - 1])].values[static_cast<size_t>(year - first)] = v;
    }
  }
  *image = std::move(next);
  return true;
}

std::string BankCsv(const VeskBankImage& image, const std::vector<int>& series, int from, int to) {
  std::vector<int> chosen = series;
  if (chosen.empty())
    for (size_t k = 0; k < image.series.size(); ++k) chosen.push_back(static_cast<int>(k));
  std::vector<std::string> head = {"year"};
  for (int s : chosen) head.push_back(image.series[static_cast<size_t>(s)].name);
  std::string out = CsvLine(head);
  for (int y = from; y <= to; ++y) {
    std::vector<std::string> line = {std::to_string(y)};
    for (int s : chosen) {
      const std::vector<float>& v = image.series[static_cast<size_t>(s)].values;
      // A year before baseYear gives a negative difference that turns into a huge size_t, so the
      // single test against v.size() covers both ends and such years print as empty fields.
      size_t at = static_cast<size_t>(y - image.baseYear);
      line.push_back(at < v.size() && !IsMissingValue(v[at]) ? FormatFloat(v[at]) : "");
    }
    out += CsvLine(line);
  }
  return out;
}
