// Fuzzes the free-format text readers: the number scanners over a file, the
// configuration line reader, the name pattern match and the name splitting.
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/names.h"
#include "base/scanners.h"
#include "driver/run_config.h"

namespace {

FILE* OpenBytes(const std::string& bytes) {
  return bytes.empty() ? nullptr : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  ScopedConsole console;  // pauses see the end of input
  std::string bytes(reinterpret_cast<const char*>(data), size);

  if (FILE* f = OpenBytes(bytes)) {
    char line[kScanLineSize] = "";
    int16_t pos = 0;
    float x = 0;
    int16_t n = 0;
    for (int i = 0; i < 10000; ++i) {
      int r = (i % 2 == 0) ? NextFloat(x, f, line, pos) : NextInteger(n, f, line, pos);
      if (r < 0) break;
    }
    std::fclose(f);
  }
  if (FILE* f = OpenBytes(bytes)) {
    std::string value;
    for (int width : {76, 4, 3, 60, 7}) ReadConfigLine(f, &value, width);
    std::fclose(f);
  }
  std::string text(bytes.c_str());  // up to the first NUL
  size_t half = text.size() / 2;
  std::string name = text.substr(0, half), pattern = text.substr(half);
  NameMatch(name.c_str(), pattern.c_str());
  std::string out;
  int16_t first = 0;
  SplitNameNumber(text.c_str(), &out);
  SplitNameNumbers(text.c_str(), &out, &first);
  return 0;
}
