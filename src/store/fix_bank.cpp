/*
 * Reads a fix bank from its bytes into a table of fixes threaded into chains, answers queries on
 * it, and encodes the same layout back to bytes. Opening reads the whole file, decodes it, and
 * attaches the VAM file and sets the ready status only once the checks have passed. The lookups
 * then work from memory, except for a fix's value, which is fetched from that attached VAM file.
 * The VAM file must therefore outlive its use by the bank. Group numbers are settled in a separate
 * step, after opening, once the group definitions are loaded.
 */
#include "store/fix_bank.h"

#include <cstdio>

#include "base/pauses.h"
#include "store/bytes.h"
#include "store/file_io.h"
#include "store/fix_texts.h"
#include "store/group_home.h"
#include "store/vam_file.h"

namespace {

// The fix record, 80 bytes, field by field: `io` reads each field into `f`
// (FixFieldsIn) or writes it from `f` (FixFieldsOut).
template <typename Io, typename F>
void FixRecordFields(Io& io, F& f) {
  // The order and widths of these calls are the record layout for reading and writing alike, and
  // they must add up to kFixRecordSize: 12 bytes of words, 25 + 2 + 1 + 15 + 15, then 6 + 4, which
  // makes 80. A field moved or resized here changes both directions at once.
  io.I16(f.next);
  io.I16(f.isGroup);
  io.I16(f.word4);
  io.I16(f.word6);
  io.I16(f.sector);
  io.I16(f.word10);
  io.Text(f.groupName, kFixGroupNameSize);
  io.I16(f.group);
  io.Char(f.type);
  io.Text(f.carried, 15);
  io.Text(f.options, kFixOptionsSize);
  io.I16(f.fromYear);
  io.I16(f.toYear);
  io.I16(f.textLength);
  io.I32(f.textOffset);
}

// Bytes between the fix records and the text area, 8 a fix.
constexpr size_t kFixGapSize = 8;

}  // namespace

FixBank::FixBank() {
  bankName = "FixBank";
}

FixBank::~FixBank() = default;

void FixBank::open(const std::string& name, VamFile& vam) {
  heads.clear();
  headCount = 0;
  fixes.clear();
  count = 0;
  indexFile.reset();
  indexFileName.clear();
  title.clear();
  vamFile = nullptr;
  // Set before anything can fail, so that each early return below leaves the bank marked as not
  // open.
  status = -1;
  bankName = "FixBank";
  fileName = name + ".fin";

  int first = static_cast<int>(vam.firstYear);
  // A first year below 1900 is taken as counted from 1900: 95 gives 1995, while 2005 stays as it
  // is.
  baseYear = static_cast<uint16_t>(first < 1900 ? first + 1900 : first);
  frequency = 1;
  periods = static_cast<uint16_t>(static_cast<int>(vam.lastYear - vam.firstYear) + 1);

  indexFile.reset(fopen(fileName.c_str(), "rb"));
  if (!indexFile) {
    printf("\r\n Cannot open index file %s\r\nNo bank now assigned\r\n", fileName.c_str());
    PauseOrSave();
    return;
  }
  std::vector<uint8_t> bytes;
  std::string why = "it cannot be read";
  // decode runs only after a complete read, so a read failure keeps the initial wording of `why`.
  // decode may have stored heads and some records before it refuses, hence the clearing below.
  if (!StoreReadAll(indexFile.get(), &bytes) || !decode(bytes, vam.nvecs, vam.fileName, &why)) {
    heads.clear();
    headCount = 0;
    fixes.clear();
    count = 0;
    vamFile = nullptr;
    // The program's own line beside the message of the run goes to standard error.
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s cannot be used: %s.\n", fileName.c_str(), why.c_str());
    printf("\r\nCannot read fix file\r\n");
    status = -1;
    PauseOrSave();
    return;
  }
  vamFile = &vam;
  kind = 'f';
  status = 1;
}

bool FixBank::decode(const std::vector<uint8_t>& bytes, int directoryEntries,
                     const std::string& vamName, std::string* why) {
  const std::string again = "; make it again with kivo-data fixbank compile";
  heads.clear();
  headCount = 0;
  fixes.clear();
  count = 0;
  ByteReader r(bytes);
  // Taken as unsigned, so a stored count with its top bit set shows up as a large number and is
  // refused by the limit below instead of as a negative one.
  uint16_t c = static_cast<uint16_t>(r.I16());
  int16_t h = r.I16();
  if (r.failed) {
    *why = "it ends before its counts" + again;
    return false;
  }
  if (h < 0) {
    *why = "negative number of head entries" + again;
    return false;
  }
  if (c > kMaxFixes) {
    *why = "it holds " + std::to_string(c) + " fixes, more than the " + std::to_string(kMaxFixes) +
           " a bank can hold";
    return false;
  }
  heads.resize(static_cast<size_t>(h));
  for (auto& e : heads) e = r.I16();
  if (r.failed) {
    *why = "it ends inside its head table" + again;
    return false;
  }
  for (int16_t start : heads) {
    // Negative entries pass, since they mean no chain. With 3 fixes the valid starts are 0 to 2;
    // the message adds 1 because it numbers fixes from 1.
    if (start >= static_cast<int>(c)) {
      *why = "a chain of fixes points to fix " + std::to_string(start + 1) + " of " +
             std::to_string(c) + again;
      return false;
    }
  }
  headCount = h;
  // The table gets its full size whatever the count; entries from `count` on are default fixes,
  // which the lookups refuse by index.
  fixes.assign(kMaxFixes, Fix());
  count = c;
  // A bank without fixes is accepted before the directory comparison, so it fits a VAM file of any
  // size.
  if (c == 0) return true;
  if (h != directoryEntries) {
    *why = "its head table has " + std::to_string(h) + " entries but " + vamName + " has " +
           std::to_string(directoryEntries) +
           " directory entries, so its fixes would land on the wrong variables; compile the "
           "fixes again against " +
           vamName;
    return false;
  }
  for (int i = 0; i < c; ++i) {
    FixFieldsIn in{r};
    FixRecordFields(in, fixes[static_cast<size_t>(i)]);
    if (r.failed) {
      *why = "it ends inside fix record " + std::to_string(i + 1) + again;
      return false;
    }
  }
  // Every chain must stay inside the bank and end: a fix is reached once.
  std::vector<bool> reached(c, false);
  for (int16_t start : heads) {
    // The range check comes before `reached` and `fixes` are indexed by i. Marking each fix ends
    // the walk on a loop such as 0, 1, 0 at its third step, and also catches two heads whose
    // chains run together.
    for (int i = start; i >= 0; i = fixes[static_cast<size_t>(i)].next) {
      if (i >= c) {
        *why = "a chain of fixes points to fix " + std::to_string(i + 1) + " of " +
               std::to_string(c) + again;
        return false;
      }
      if (reached[static_cast<size_t>(i)]) {
        *why = "fix " + std::to_string(i + 1) + " is reached twice along the chains" + again;
        return false;
      }
      reached[static_cast<size_t>(i)] = true;
    }
  }
  // With 3 heads and 2 fixes the records end at 4 + 6 + 160 = 170 and the texts start at 186,
  // after a gap of 16 bytes. The offsets stored in the records are not used to find the texts.
  const size_t textStart =
      4 + 2 * static_cast<size_t>(h) + (kFixRecordSize + kFixGapSize) * static_cast<size_t>(c);
  return ReadFixTexts(r, bytes.size(), textStart, fixes, c, again, why);
}

std::vector<uint8_t> EncodeFixBank(const std::vector<int16_t>& heads,
                                   const std::vector<Fix>& fixes) {
  ByteWriter w;
  w.I16(static_cast<int16_t>(fixes.size()));
  w.I16(static_cast<int16_t>(heads.size()));
  for (int16_t h : heads) w.I16(h);
  // The gap must equal the one decode steps over, or each text would be read from the wrong place.
  // The lambda gets a copy of each fix, with length and offset already set, so the caller's fixes
  // stay unchanged.
  WriteFixRecordsAndTexts(w, fixes, kFixGapSize * fixes.size(),
                          [](FixFieldsOut& out, Fix& f) { FixRecordFields(out, f); });
  // A member of a local object is not moved implicitly on return; without std::move the bytes
  // would be copied.
  return std::move(w.bytes);
}

// For 3 entries this gives the counts 0 and 3 followed by three heads of -1, 10 bytes in all.
std::vector<uint8_t> EncodeEmptyFixBank(int entries) {
  return EncodeFixBank(std::vector<int16_t>(static_cast<size_t>(entries), -1), {});
}

// The pointer refers to the string inside the fix, so it holds only until that text changes or the
// bank is opened again.
const char* FixBank::fixText(int i) const {
  if (i < 0 || i >= count) return nullptr;
  const Fix& f = fixes[static_cast<size_t>(i)];
  return f.hasText ? f.text.c_str() : nullptr;
}

int16_t FixBank::startYear(int i) const {
  if (i < 0 || i >= count) return -1;
  return fixes[static_cast<size_t>(i)].fromYear;
}

int FixBank::fixValueIn(int i, int16_t year, float* value) const {
  if (vamFile == nullptr || i < 0 || i >= count) return -1;
  // Elements of the vector count from 1, so fix 0 is element 1. The cast cannot overflow, as i is
  // below 500.
  return vamFile->GetVecElement("fix", static_cast<int16_t>(i + 1), year, value);
}

bool FixBank::hasOption(const Fix& fix, char letter) {
  return letter != 0 && fix.options.find(letter) != std::string::npos;
}

void FixBank::resolveGroups(const GroupHome& groups) {
  for (int i = 0; i < count; ++i) {
    Fix& f = fixes[static_cast<size_t>(i)];
    if (f.isGroup == 0) {
      // A sector fix gets -1 in place of whatever number its record carried, so it cannot be taken
      // for a member of group 0.
      f.group = -1;
      continue;
    }
    int found = groups.find(f.groupName);
    if (found >= 0) {
      f.group = static_cast<int16_t>(found);
    } else {
      printf("Cannot find group %s.\n", f.groupName.c_str());
    }
  }
}

int16_t FixBank::head(int d) const {
  return d >= 0 && d < headCount ? heads[static_cast<size_t>(d)] : -1;
}

int16_t FixBank::getBaseYear() {
  return static_cast<int16_t>(baseYear);
}

int FixBank::readSeries(const std::string&, std::vector<float>&, int16_t) {
  return 0;
}

int FixBank::listNames(FILE*, const std::string&, int) {
  return 0;
}

const char* FixBank::setName(const std::string& text) {
  title = text;
  return title.c_str();
}
