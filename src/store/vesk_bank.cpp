/*
 * Keeps a bank of equally long float series in two files, with the values in one and the names in
 * the other. Opening loads and checks the names and offsets, so a lookup works in memory and only
 * the values are fetched by seeking to a position worked out from the series number. The encoders
 * and decoders work on bytes alone, and opening goes through the decoders. Appending extends the
 * names in memory first, then writes the record, then the index if asked; a failure takes the name
 * back out. A bank must have been opened, with status 1, before a series is written.
 */
#include "store/vesk_bank.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "base/console.h"
#include "base/file_redirect.h"
#include "base/missing_value.h"
#include "base/names.h"
#include "store/bytes.h"
#include "store/file_io.h"
#include "store/vesk_message.h"

namespace {

// Series values not in the bank.

// Bank messages are catalogue formats printed on the console.
void BankMessage(int number) {
  // Printed through "%s" so that a percent sign in the message is not taken as a conversion.
  ConsolePrintf("%s", MessageText("msgbk", number));
}

// A file whose contents do not fit its own counts.
void Damaged(const std::string& file, const std::string& reason) {
  ConsolePrintf("\r\n%s is damaged: %s.\r\n", file.c_str(), reason.c_str());
}

// Leaves the file positioned at its end, so a caller must seek before reading. The -1 of a failure
// is below any needed size, so openFiles refuses the bank.
long FileSize(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  return ftell(f);
}

bool ReadBytes(FILE* f, std::vector<uint8_t>& bytes, size_t n) {
  bytes.assign(n, 0);
  return fread(bytes.data(), 1, n, f) == n;
}

bool WriteBytes(FILE* f, const std::vector<uint8_t>& bytes) {
  return StoreWrite(f, bytes.data(), bytes.size()) == bytes.size() && StoreFlush(f);
}

// Byte positions are long but the messages print them with %d; they are not negative here, so only
// the upper end is limited.
int ClampInt(long v) {
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace

VeskBank::VeskBank() {
  messages.reset(new VeskMessage);
}

// A constructor cannot return the result of the open, so the caller has to look at status: 1 when
// the bank is usable, -1 when it is not.
VeskBank::VeskBank(const std::string& name) : VeskBank() {
  openFiles(name, "rb");
}

// Runs before the members close their files, so the index can still be written. After close() the
// mode is 0 and nothing is written a second time.
VeskBank::~VeskBank() {
  if (mode == 'w') writeIndex();
}

std::vector<uint8_t> EncodeVeskHeader(const VeskHeader& header) {
  ByteWriter w;
  w.I16(header.baseYear);
  w.I16(header.firstPeriod);
  w.I16(header.periods);
  // The cut to 79 leaves room for the terminating zero in the 80-byte field.
  w.Text(header.title.substr(0, kVeskTitleMax), kVeskTitleWidth);
  return std::move(w.bytes);
}

bool DecodeVeskHeader(const std::vector<uint8_t>& bytes, VeskHeader* header, std::string* why) {
  ByteReader r(bytes);
  VeskHeader h;
  h.baseYear = r.I16();
  h.firstPeriod = r.I16();
  h.periods = r.I16();
  h.title = r.Text(kVeskTitleWidth);
  if (r.failed) {
    *why = "it ends inside its header";
    return false;
  }
  // A stored 95 becomes 1995 and a stored -1900 becomes 0, which is accepted; -1901 gives -1 and
  // is refused. *header is assigned only once all checks have passed.
  const int normalised = h.baseYear < 1900 ? h.baseYear + 1900 : h.baseYear;
  if (h.periods < 0 || normalised < 0) {
    *why = h.periods < 0 ? "negative observations per series" : "negative base year";
    return false;
  }
  *header = std::move(h);
  return true;
}

std::vector<uint8_t> EncodeVeskIndex(const std::vector<std::string>& names) {
  ByteWriter w;
  w.I16(static_cast<int16_t>(names.size()));
  // Each offset is the length of the block before its name is added. For "gnp" and "c" the offsets
  // are 0, 4 and the final used length 6, and the block takes 7 bytes.
  uint16_t offset = 0;
  std::string block;
  for (const std::string& name : names) {
    w.I16(static_cast<int16_t>(offset));
    block.append(name.c_str());
    block.push_back('\0');
    offset = static_cast<uint16_t>(block.size());
  }
  w.I16(static_cast<int16_t>(offset));
  block.push_back('\0');  // the byte after the names
  w.bytes.insert(w.bytes.end(), block.begin(), block.end());
  return std::move(w.bytes);
}

bool DecodeVeskIndex(const std::vector<uint8_t>& bytes, std::vector<uint16_t>* offsets,
                     std::vector<char>* block, std::string* why, int* message) {
  auto fail = [&](int number, std::string reason) {
    *message = number;
    *why = std::move(reason);
    return false;
  };
  ByteReader r(bytes);
  const int16_t n = r.I16();
  if (r.failed) return fail(16, "it ends before the number of series");
  if (n < 0) return fail(16, "negative number of series");
  std::vector<uint16_t> at(static_cast<size_t>(n) + 1);
  // Read as int16 and cast back, so offsets above 32767 keep their value: 40000 is stored as the
  // bits of -25536.
  for (auto& o : at) o = static_cast<uint16_t>(r.I16());
  if (r.failed) return fail(17, "it ends inside the name offsets");
  // An offset of 65535 would make the block 65536 bytes with its extra byte, one more than the
  // 16-bit nameBlockSize can hold.
  if (at[static_cast<size_t>(n)] == UINT16_MAX) return fail(18, "the name block is too long");
  const size_t size = static_cast<size_t>(at[static_cast<size_t>(n)]) + 1;
  if (r.remaining() < size) return fail(18, "it ends inside the name block");
  std::vector<char> names(bytes.begin() + static_cast<long>(r.pos()),
                          bytes.begin() + static_cast<long>(r.pos() + size));
  const uint16_t used = at[static_cast<size_t>(n)];
  for (int k = 0; k < n; ++k) {
    const uint16_t start = at[static_cast<size_t>(k)];
    // seriesName hands out plain C strings from this block, so each name needs its zero inside the
    // used part. Testing start first keeps used - start from going below 1.
    if (start >= used || memchr(&names[start], 0, used - start) == nullptr)
      return fail(18, "name " + std::to_string(k) + " lies outside the name block");
  }
  *offsets = std::move(at);
  *block = std::move(names);
  return true;
}

int VeskBank::open(const std::string& name) {
  return openFiles(name, "rb+");
}

int VeskBank::openForReading(const std::string& name) {
  return openFiles(name, "rb");
}

// The names stay in memory, so find still answers after a close, while readSeries stops at its
// file test and writeSeries at its status test.
int VeskBank::close() {
  int result = mode == 'w' ? writeIndex() : 0;
  if (file && !StoreFlush(file.get())) result = -1;
  mode = 0;
  status = -1;
  file.reset();
  indexFile.reset();
  return result;
}

// Drops whatever was open without writing its index, so a bank in mode 'w' must go through close()
// first. fileMode applies to both files, and neither is created by "rb" or "rb+".
int VeskBank::openFiles(const std::string& name, const char* fileMode) {
  file.reset();
  indexFile.reset();
  indexFileName.clear();
  title.clear();
  nameBlock.clear();
  nameOffsets.clear();
  nameBlockSize = 0;
  count = 0;
  mode = 0;
  status = -1;
  // failOpen releases the catalogue, so an object whose last open failed needs a new one.
  if (!messages) messages.reset(new VeskMessage);
  bankName = "VeskBank";
  fileName = name + ".bnk";

  file.reset(fopen(ActualFile(fileName).c_str(), fileMode));
  std::vector<uint8_t> bytes;
  if (!file || !ReadBytes(file.get(), bytes, kVeskHeaderSize)) {
    ConsolePrintf(MessageText("msgbk", 1), fileName.c_str());
    // 'x' marks a bank file that is absent, short or damaged; the index failures further down
    // leave kind as it was.
    kind = 'x';
    return failOpen();
  }
  VeskHeader header;
  std::string why;
  if (!DecodeVeskHeader(bytes, &header, &why)) {
    Damaged(fileName, why);
    kind = 'x';
    return failOpen();
  }
  title = header.title;
  const int16_t first = header.firstPeriod;
  const int16_t observations = header.periods;
  const int normalised = header.baseYear < 1900 ? header.baseYear + 1900 : header.baseYear;
  baseYear = static_cast<uint16_t>(normalised);
  firstPeriod = static_cast<uint16_t>(first);
  periods = static_cast<uint16_t>(observations);

  indexFileName = name + ".ind";
  mode = 'r';
  indexFile.reset(fopen(ActualFile(indexFileName).c_str(), fileMode));
  if (!indexFile) {
    ConsolePrintf(MessageText("msgbk", 2), indexFileName.c_str());
    return failOpen();
  }
  if (fseek(indexFile.get(), 0, SEEK_SET) != 0) {
    BankMessage(15);
    return failOpen();
  }
  if (!StoreReadAll(indexFile.get(), &bytes)) {
    BankMessage(16);
    Damaged(indexFileName, "it cannot be read");
    return failOpen();
  }
  int message = 0;
  if (!DecodeVeskIndex(bytes, &nameOffsets, &nameBlock, &why, &message)) {
    BankMessage(message);
    Damaged(indexFileName, why);
    return failOpen();
  }
  const int16_t n = static_cast<int16_t>(nameOffsets.size() - 1);
  nameBlockSize = static_cast<uint16_t>(nameBlock.size());
  // The offset of the record after the last is the length the file must have: 2 series of 10
  // observations need 86 + 2 * 41 = 168 bytes. A longer file is accepted.
  long needed = VeskRecordOffset(n, periods);
  long size = FileSize(file.get());
  if (size < needed) {
    Damaged(fileName, std::to_string(n) + " series of " + std::to_string(periods) +
                          " observations need " + std::to_string(needed) + " bytes, the file has " +
                          std::to_string(size));
    return failOpen();
  }
  // Set only after all checks, because seriesName and find use count as the bound for nameOffsets.
  count = static_cast<uint16_t>(n);
  kind = 'w';
  status = 1;
  return 0;
}

// Returns the object to an empty state and gives -1 for the caller to pass on. kind is left alone
// so that an 'x' set before the call can still be read.
int VeskBank::failOpen() {
  status = -1;
  count = 0;
  mode = 0;
  bankName.clear();
  fileName.clear();
  indexFileName.clear();
  nameOffsets.clear();
  nameBlock.clear();
  nameBlockSize = 0;
  file.reset();
  indexFile.reset();
  messages.reset();
  return -1;
}

// The pointer goes into nameBlock, so it must not be kept across an append or another open, which
// may move or clear the block.
const char* VeskBank::seriesName(int k) const {
  if (k < 0 || k >= count) return "";
  return &nameBlock[nameOffsets[k]];
}

// Searches in index order, so the first of two equal names is the one found.
int VeskBank::find(const std::string& name) const {
  for (int k = 0; k < count; ++k) {
    if (name == std::string_view(seriesName(k))) return k;
  }
  return -1;
}

int VeskBank::readSeries(const std::string& name, std::vector<float>& values, int16_t wanted) {
  int k = find(name);
  if (k < 0) return -1;
  // Only -1 asks for everything; other negative counts become 0, which still reads the frequency
  // byte.
  int n = wanted == -1 ? periods : std::clamp<int>(wanted, 0, periods);
  values.assign(static_cast<size_t>(n), 0.0f);
  long at = VeskRecordOffset(k, periods);
  if (!file || fseek(file.get(), at, SEEK_SET) != 0) {
    ConsolePrintf("\r\n cannot fseek \n\r");
    return -1;
  }
  // The frequency byte and the observations in one read.
  std::vector<uint8_t> record(1 + 4 * static_cast<size_t>(n));
  size_t got = fread(record.data(), 1, record.size(), file.get());
  if (got < 1) {
    ConsolePrintf(" \n cannot read %s from %d\n ", name.c_str(), ClampInt(at));
    return -1;
  }
  frequency = record[0];
  // Counts complete values only: 10 bytes got are the frequency byte, two values and one byte left
  // over. On such a short read the values that arrived are kept, the rest stay zero and the result
  // is -1.
  size_t whole = (got - 1) / 4;
  for (size_t i = 0; i < whole; ++i) values[i] = GetF32(&record[1 + 4 * i]);
  if (whole < values.size()) {
    ConsolePrintf("\r\n cannot read %s from %d\n\r", name.c_str(), ClampInt(at + 1));
    return -1;
  }
  return 0;
}

int VeskBank::readWhole(const std::string& name, std::vector<float>& values) {
  return readSeries(name, values, -1);
}

int VeskBank::writeSeries(const std::string& name, const std::vector<float>& values,
                          char writeIndexFlag, int16_t wanted) {
  if (status != 1) {
    BankMessage(7);
    return -1;
  }
  int k = find(name);
  bool appended = false;
  if (k < 0) {
    // A new name goes after the last; it is refused when the bank is full
    // already or the name block would outgrow its 16-bit offsets.
    size_t start = nameOffsets[count];
    // With 6 bytes of names in use, "gdp" starts at 6 and ends at 10, the new used length; the
    // block then needs 11 bytes for the one after the names.
    size_t end = start + strlen(name.c_str()) + 1;
    if (count >= kVeskMaxSeries || start >= static_cast<size_t>(kVeskMaxNameChars) ||
        end >= UINT16_MAX) {
      BankMessage(9);
      ConsolePrintf(MessageText("msgbk", 10), count, static_cast<int>(start));
      return -1;
    }
    if (nameBlock.size() < end + 1) nameBlock.resize(end + 1, 0);
    memcpy(&nameBlock[start], name.c_str(), end - start);
    nameOffsets.push_back(static_cast<uint16_t>(end));
    k = count++;
    appended = true;
  }

  size_t n = wanted == -1 ? periods : static_cast<size_t>(std::clamp<int>(wanted, 0, periods));
  // For an existing series, observations past n are left as they are in the file, though its
  // frequency byte is rewritten.
  n = std::min(n, values.size());
  // A new record is written whole: what is not given holds the missing value.
  size_t observations = appended ? periods : n;
  ByteWriter record;
  record.U8(static_cast<uint8_t>(frequency & 0xff));
  for (size_t i = 0; i < observations; ++i) record.F32(i < n ? values[i] : kMissingValue);

  // The values go out before the index, so an index written here does not name a record whose
  // write failed.
  int result = -1;
  if (!StoreSeek(file.get(), VeskRecordOffset(k, periods))) {
    BankMessage(7);
  } else if (!WriteBytes(file.get(), record.bytes)) {
    ConsolePrintf(MessageText("msgbk", 8), name.c_str(), n > 0 ? double{values[0]} : 0.0);
  } else if (writeIndexFlag != 'y' || writeIndex() == 0) {
    result = k;
  }
  // Undoes the append by count and offset only. The name's text stays in nameBlock past the used
  // length, where the next append overwrites it.
  if (result < 0) {
    if (appended) {
      --count;
      nameOffsets.pop_back();
    }
    return -1;
  }
  // The record is already written at this point, so -1 here means the bank is full, not that the
  // data was lost. Updating an existing series in a full bank also ends here.
  if (count >= kVeskMaxSeries || nameOffsets[count] >= kVeskMaxNameChars) {
    BankMessage(9);
    ConsolePrintf(MessageText("msgbk", 10), count, static_cast<int>(nameOffsets[count]));
    return -1;
  }
  return k;
}

// Writes the three parts one after another from the start of the file, so their order is the
// file's layout. Each has its own message number to show which part failed.
int VeskBank::writeIndex() {
  if (!indexFile || nameOffsets.size() < static_cast<size_t>(count) + 1 ||
      !StoreSeek(indexFile.get(), 0)) {
    BankMessage(11);
    return -1;
  }
  ByteWriter w;
  w.I16(static_cast<int16_t>(count));
  if (!WriteBytes(indexFile.get(), w.bytes)) {
    BankMessage(12);
    return -1;
  }
  w.bytes.clear();
  // Runs to count inclusive, because the last offset gives the used length of the block.
  for (int k = 0; k <= count; ++k) w.I16(static_cast<int16_t>(nameOffsets[k]));
  if (!WriteBytes(indexFile.get(), w.bytes)) {
    BankMessage(13);
    return -1;
  }
  nameBlockSize = static_cast<uint16_t>(nameOffsets[count] + 1);
  if (nameBlock.size() < nameBlockSize) nameBlock.resize(nameBlockSize, 0);
  std::vector<uint8_t> block(nameBlock.begin(), nameBlock.begin() + nameBlockSize);
  if (!WriteBytes(indexFile.get(), block)) {
    BankMessage(14);
    return -1;
  }
  return 0;
}

const char* VeskBank::setName(const std::string& text) {
  // The title in memory changes even when the header cannot be written and null is returned.
  title = text.substr(0, kVeskTitleMax);
  if (!file || !StoreSeek(file.get(), 0)) {
    BankMessage(15);
    return nullptr;
  }
  VeskHeader header;
  // This is the year already taken past 1900, so a file that held 95 holds 1995 after a title
  // change; both decode to the same year.
  header.baseYear = static_cast<int16_t>(baseYear);
  header.firstPeriod = static_cast<int16_t>(firstPeriod);
  header.periods = static_cast<int16_t>(periods);
  header.title = title;
  if (!WriteBytes(file.get(), EncodeVeskHeader(header))) {
    ConsolePrintf(MessageText("msgbk", 1), fileName.c_str());
    return nullptr;
  }
  return title.c_str();
}

int VeskBank::listNames(FILE* output, const std::string& pattern, int wide) {
  bool console = output == nullptr;
  const char* lineEnd = console ? "\r\n" : "\n";
  if (console && count > 100) TheConsole().ClearScreen();
  int perLine = wide ? 5 : 1;
  int onLine = 0;
  int lines = 0;
  for (int k = 0; k < count; ++k) {
    if (NameMatch(seriesName(k), pattern.c_str()) != 1) continue;
    if (console) {
      ConsolePrintf("%-15s", seriesName(k));
    } else {
      fprintf(output, "%-15s", seriesName(k));
    }
    // Only complete lines get past this point, so the pause after 24 lines comes after 120 names
    // in a wide listing and 24 in a narrow one.
    if (++onLine < perLine) continue;
    onLine = 0;
    if (!console) {
      fputs(lineEnd, output);
      continue;
    }
    ConsolePrintf("%s", lineEnd);
    if (++lines % 24 != 0) continue;
    ConsolePrintf("%s", MessageText("msglsc", 11));
    if (TheConsole().ReadKey() == 27) return 0;
    TheConsole().ClearScreen();
  }
  // Ends a wide line left with fewer than five names.
  if (onLine > 0) {
    if (console) {
      ConsolePrintf("%s", lineEnd);
    } else {
      fputs(lineEnd, output);
    }
  }
  return 0;
}
