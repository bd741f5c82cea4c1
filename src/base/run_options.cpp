/*
 * Turns command-line words into a RunOptions from left to right and stops at the first bad one.
 * Fields set before an error keep their values, so the result counts only when true is returned.
 */
#include "base/run_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

RunOptions TheRunOptions;

namespace {

bool ParseSeed(const char* text, uint32_t* seed) {
  // strtoull accepts a minus sign and wraps the value round, and it turns an empty text into 0
  // without an error, so both are refused beforehand.
  if (text[0] == '\0' || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  // errno catches values too large for the type, *end catches trailing characters as in '12x', and
  // the last test catches values such as 4294967296.
  if (errno != 0 || *end != '\0' || value > 0xffffffffULL) return false;
  *seed = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool ParseRunOptions(int argc, char** argv, int first, RunOptions* options, std::string* error) {
  for (int i = first; i < argc; ++i) {
    const char* arg = argv[i];
    // Takes the next word whatever it looks like, so an --eval text may begin with '-'. Moving i
    // on keeps the loop from reading the value as an option.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 < argc) return argv[++i];
      *error = std::string("Option ") + name + " needs a value.";
      return nullptr;
    };
    if (std::strcmp(arg, "--check") == 0) {
      options->check = true;
    } else if (std::strcmp(arg, "--strict") == 0) {
      options->strict = true;
    } else if (std::strcmp(arg, "--lenient") == 0) {
      options->lenient = true;
    } else if (std::strcmp(arg, "--no-backup") == 0) {
      options->noBackup = true;
    } else if (std::strcmp(arg, "--no-year-cache") == 0) {
      options->noYearCache = true;
    } else if (std::strcmp(arg, "--verify") == 0) {
      options->verify = true;
    } else if (std::strcmp(arg, "--fix-log") == 0) {
      const char* file = value("--fix-log");
      if (file == nullptr) return false;
      options->fixLog = file;
    } else if (std::strcmp(arg, "--seed") == 0) {
      const char* text = value("--seed");
      if (text == nullptr) return false;
      if (!ParseSeed(text, &options->seed)) {
        *error =
            std::string("--seed ") + text + ": the seed is a whole number from 0 to 4294967295.";
        return false;
      }
      // Tells '--seed 1' from the default, which is also 1.
      options->seedGiven = true;
    } else if (std::strcmp(arg, "--out") == 0) {
      const char* dir = value("--out");
      if (dir == nullptr) return false;
      if (dir[0] == '\0') {
        *error = "--out needs the name of a folder.";
        return false;
      }
      options->outDir = dir;
    } else if (std::strcmp(arg, "--eval") == 0) {
      const char* text = value("--eval");
      if (text == nullptr) return false;
      // Needs its own flag because an empty text is accepted here, unlike for --out.
      options->evalGiven = true;
      options->evalText = text;
    } else if (arg[0] == '-') {
      *error = std::string(arg) +
               " is not an option of kivo; nothing was run or written. kivo --help lists the "
               "options.";
      return false;
    }
  }
  return true;
}
