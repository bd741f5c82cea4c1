// Fuzzes the strict readers of `kivo CONFIG --check`. The input holds the
// texts of the checked files separated by NUL bytes, in the order of kFiles;
// a missing part leaves that file absent. No store exists, so the checkers of
// the text files run on their own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/scanners.h"
#include "base/strict_text.h"
#include "driver/input_check.h"

namespace {

const char* const kFiles[] = {"kivo.cfg", "sectors.ttl", "triang.iv", "PCESpread.dat", "lastdata",
                              "pce.eqn",  "import.eqn",  "heart.dim", "heart.dat",     "opt.spc"};

void Setup() {
  std::freopen("/dev/null", "w", stdout);
  char tmpl[] = "/tmp/fuzz_input_check_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
}

// The check reads each line's numbers as the run's scanners do, and a word it
// lets pass holds one number only.
void CheckScannedAsTheScanners(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& line : lines) {
    if (line.size() >= kScanLineSize - 1 || line.find('\0') != std::string::npos) continue;
    for (bool real : {false, true}) {
      char buffer[kScanLineSize] = {};
      std::memcpy(buffer, line.data(), line.size());
      int16_t pos = 0;
      std::vector<std::string> one = {line};
      NumberCursor cursor(one, 0, 0, real);
      ScannedNumber n;
      int lastWordLine = -1, lastWordEnd = -1;
      for (;;) {
        double want = 0;
        int got = 0;
        if (real) {
          float v = 0;
          got = NextFloat(v, nullptr, buffer, pos);
          want = v;
        } else {
          int16_t v = 0;
          got = NextInteger(v, nullptr, buffer, pos);
          want = v;
        }
        const bool traced = cursor.Next(&n);
        if ((got > 0) != traced) std::abort();
        if (!traced) break;
        if (!(n.value == want || (n.value != n.value && want != want))) std::abort();
        // A clean word holds one number: the next number starts in another word.
        const int start = n.column - 1;
        if (!n.glued && lastWordLine == n.line && start < lastWordEnd) std::abort();
        int wordEnd = start;
        while (wordEnd < static_cast<int>(line.size()) && line[wordEnd] != ' ' &&
               line[wordEnd] != '\t')
          ++wordEnd;
        if (!n.glued) {
          lastWordLine = n.line;
          lastWordEnd = wordEnd;
        } else {
          lastWordLine = -1;
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (const char* name : kFiles) {
    std::remove(name);
    if (at > input.size()) continue;
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    std::fwrite(input.data() + at, 1, end - at, f);
    std::fclose(f);
    at = end + 1;
  }
  CheckReport report = CheckAllInputs("kivo.cfg");
  {
    // pce.eqn's text is the sixth part.
    size_t from = 0;
    for (int k = 0; k < 5 && from != std::string::npos; ++k) {
      from = input.find('\0', from);
      if (from != std::string::npos) ++from;
    }
    if (from != std::string::npos && from <= input.size()) {
      size_t end = input.find('\0', from);
      CheckScannedAsTheScanners(input.substr(from, end == std::string::npos ? end : end - from));
    }
  }
  // Every finding names a file.
  for (const Finding& f : report.findings) {
    if (f.file.empty()) std::abort();
  }
  return 0;
}
