// The fix log of `kivo CONFIG --fix-log FILE`: one CSV line for every fix
// applied, in the order applied:
//
//   year,kind,fix,variable,target,type,before,after,factor
//
// kind is "vector" or "macro"; fix the fix's number in its bank (from 1);
// target a sector number, a group name or "all" (empty for a macro fix);
// before and after the value (for a group fix the group's total) before and
// after the fix; factor the rdscale factor of a group fix that spreads a
// total, else empty. A fix applied again in the same year (every spin, every
// output sweep) gets a line each time. Without the option nothing is written.
#pragma once

#include <cstdint>
#include <string>

// Opens (truncates) FILE and writes the header. False with *error when the
// file cannot be created, or when it is there and is neither empty nor an
// earlier fix log (a mistyped name must not replace a store).
bool OpenFixLog(const std::string& path, std::string* error);
bool FixLogOpen();
// Closes the log, flushing it. False with *error (naming the file) when any
// of its lines could not be written; a log never opened closes true.
bool CloseFixLog(std::string* error = nullptr);

struct FixLogLine {
  int16_t year = 0;
  const char* kind = "vector";
  int fix = 0;  // from 1
  std::string variable;
  std::string target;
  char type = 0;
  double before = 0;
  double after = 0;
  bool hasFactor = false;
  double factor = 0;
};

void WriteFixLog(const FixLogLine& line);
