/*
 * Copies the years from the text file "lastdata" onto the variable directory and onto the Matrix
 * or Vector behind each record, then counts the records that still lack a year they need. Each
 * line goes through ParseLine, FindRecord and SetYear in turn. The directory, matids[0] up to
 * matcount, has to be filled before the call, since a name not found there is reported and its
 * year dropped.
 */
#include "store/lastdata.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/console.h"
#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/pauses.h"
#include "base/support.h"
#include "store/declared_vars.h"

namespace {

constexpr int kLineBuffer = 249;

// "NAME YEAR": false when the line holds no name followed by a year.
bool ParseLine(const char* line, std::string* name, int* year) {
  const char* p = line;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* start = p;
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (p == start) return false;
  name->assign(start, static_cast<size_t>(p - start));
  char* end = nullptr;
  errno = 0;
  // strtol skips the white space after the name and stops at the first non-digit, so "dep 2005 x"
  // gives 2005. "dep" alone leaves end == p, and "dep 40000" exceeds 16 bits; both are refused.
  long value = std::strtol(p, &end, 10);
  if (end == p || errno != 0 || value < INT16_MIN || value > INT16_MAX) return false;
  *year = static_cast<int>(value);
  return true;
}

matid* FindRecord(const std::string& name) {
  for (int k = 0; k < matcount; ++k) {
    if (name == matids[k].name) return &matids[k];
  }
  return nullptr;
}

void SetYear(matid& rec, const std::string& name, int16_t year) {
  // Set before any return below, because the closing check in lastdata() looks at the record's
  // year, not at the Matrix's or Vector's.
  rec.lastDataYear = year;
  if (rec.loaded == 'n') return;  // its Matrix has been destroyed
  switch (rec.type) {
    case 'm':
      if (!rec.matrix) {
        ConsolePrintf("\r\nMatrix %s never declared.\r\n  Cannot apply lastdata.  Exiting...\n",
                      name.c_str());
        ExitProgram(1);
      }
      rec.matrix->lastDataYear = year;
      return;
    case 'v':
    case 'l':
      if (!rec.vector && !rec.matrix) {
        ConsolePrintf("\r\nVector %s never declared.\r\n  Cannot apply lastdata.  Exiting...\n",
                      name.c_str());
        ExitProgram(1);
      }
      // With both objects present, type 'v' dates the Vector and type 'l' the Matrix; with one
      // present, that one is dated.
      if (rec.type == 'v' && rec.vector) {
        rec.vector->lastDataYear = year;
      } else if (rec.matrix) {
        rec.matrix->lastDataYear = year;
      } else {
        rec.vector->lastDataYear = year;
      }
      return;
    default:
      printf("Unrecognized type %c for %s.\n", rec.type, name.c_str());
  }
}

}  // namespace

int lastdata() {
  FILE* f = fopen("lastdata", "r");
  if (!f) {
    ConsolePrintf("The file lastdata was not opened.  Create this file if you are \r\n");
    ConsolePrintf(" going to call the lastdata() function.\r\n");
    PauseOrQuit();
    return -1;
  }
  std::string line;
  std::string name;
  int year = 0;
  while (ReadLimitedLine(f, kLineBuffer - 1, &line)) {
    if (!ParseLine(line.c_str(), &name, &year)) continue;
    matid* rec = FindRecord(name);
    if (rec) {
      SetYear(*rec, name, static_cast<int16_t>(year));
    } else {
      CountFailureMessage();
      printf("Cannot set Last Date for %s.\n", name.c_str());
      PauseOrQuit();
    }
  }
  fclose(f);

  int missing = 0;
  // Runs after the whole file is read, so the order of its lines does not matter. A line giving
  // year 0 still counts as missing.
  for (int k = 0; k < matcount; ++k) {
    if (matids[k].readFlag == 'a' && matids[k].lastDataYear == 0) {
      CountFailureMessage();
      printf("%s has a read flag of 'a' but no date of last available data.\n", matids[k].name);
      ++missing;
    }
  }
  if (missing > 0) PauseOrQuit();
  return missing;
}
