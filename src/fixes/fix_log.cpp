#include "fixes/fix_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

FILE* logFile = nullptr;
std::string logPath;

// A field as CSV has it: in quotes when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q.push_back('"');
    q.push_back(c);
  }
  return q + "\"";
}

const char kHeader[] = "year,kind,fix,variable,target,type,before,after,factor\n";

// True when `path` is absent, empty or an earlier fix log: a file the log may
// replace. Any other file (a store, the configuration) is someone's data, and
// so is one that is there but cannot be read. A device or a pipe (/dev/stdout,
// say) holds nothing to keep and is not read: that would wait for its input.
bool MayReplace(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return false;
  char start[sizeof kHeader] = {};
  size_t n = std::fread(start, 1, sizeof kHeader - 1, f);
  std::fclose(f);
  return n == 0 || (n == sizeof kHeader - 1 && std::memcmp(start, kHeader, n) == 0);
}

}  // namespace

bool OpenFixLog(const std::string& path, std::string* error) {
  CloseFixLog();
  if (!MayReplace(path)) {
    *error = "The fix log " + path +
             " would replace a file that is not a fix log; it is left as it is. Give --fix-log "
             "a new file.";
    return false;
  }
  logFile = std::fopen(path.c_str(), "w");
  if (logFile == nullptr) {
    *error = "Cannot create the fix log " + path + ": " + std::strerror(errno) +
             ". Give --fix-log a file in a folder that can be written.";
    return false;
  }
  logPath = path;
  std::fputs(kHeader, logFile);
  return true;
}

bool FixLogOpen() {
  return logFile != nullptr;
}

bool CloseFixLog(std::string* error) {
  if (logFile == nullptr) return true;
  errno = 0;
  bool ok = std::ferror(logFile) == 0;
  ok = std::fclose(logFile) == 0 && ok;
  logFile = nullptr;
  if (ok) return true;
  if (error != nullptr) {
    *error = "Cannot write the fix log " + logPath + ": " +
             std::strerror(errno != 0 ? errno : EIO) +
             "; it is incomplete. Make room, or give --fix-log a file on another disk.";
  }
  return false;
}

void WriteFixLog(const FixLogLine& l) {
  if (logFile == nullptr) return;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "%.9g,%.9g", l.before, l.after);
  std::string factor;
  if (l.hasFactor) {
    char f[32];
    std::snprintf(f, sizeof f, "%.9g", l.factor);
    factor = f;
  }
  std::fprintf(logFile, "%d,%s,%d,%s,%s,%c,%s,%s\n", l.year, l.kind, l.fix,
               CsvField(l.variable).c_str(), CsvField(l.target).c_str(), l.type, numbers,
               factor.c_str());
}
