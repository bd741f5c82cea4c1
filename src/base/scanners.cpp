#include "base/scanners.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsSign(char c) {
  return c == '+' || c == '-';
}

// True when line[p] ends the text: its terminator, its line feed, or the
// `limit`, the last slot of the buffer.
bool AtLineEnd(const char* line, int p, int limit) {
  return p >= limit || line[p] == '\0' || line[p] == '\n';
}

// Character at p + k, or '\0' when an earlier character already ended the
// text, so that look-ahead never passes the terminator.
char Ahead(const char* line, int p, int k, int limit) {
  for (int i = 0; i < k; ++i) {
    if (AtLineEnd(line, p + i, limit)) return '\0';
  }
  return AtLineEnd(line, p + k, limit) ? '\0' : line[p + k];
}

bool AtWordStart(const char* line, int p) {
  return p == 0 || line[p - 1] == ' ' || line[p - 1] == '\t';
}

// Scans one number from `position`. On success `text` holds its characters,
// ready for conversion, `exponent` tells whether it has an exponent. With a
// `trace` nothing is printed: the trace notes the warnings and where the
// number starts.
int ScanNumber(bool real, FILE* file, char* line, int16_t& position, std::string& text,
               bool& exponent, ScanTrace* trace = nullptr) {
  auto unsignedExponent = [&] {
    if (trace == nullptr) {
      std::printf("Warning: values in scientific notation should be signed.\n");
    } else if (trace->warning == ScanWarning::kNone) {
      trace->warning = ScanWarning::kUnsignedExponent;
    }
  };
  auto skipping = [&](const char* what) {
    if (trace != nullptr) {
      trace->warning = ScanWarning::kSkipped;
      return;
    }
    std::printf(what, line);
    std::printf(real ? "Skipping to next float\n" : "Skipping to next integer\n");
  };
  // A trace scans the whole line it is given.
  const int limit = trace != nullptr ? INT_MAX : kScanLineSize - 1;
  int p = position < 0 ? 0 : position;
  for (;;) {
    text.clear();
    bool point = false;
    exponent = false;
    // Find the start of a number.
    for (;;) {
      if (AtLineEnd(line, p, limit)) {
        if (file == nullptr || std::fgets(line, kScanLineSize, file) == nullptr) {
          position = static_cast<int16_t>(p);
          return -1;
        }
        p = 0;
        continue;
      }
      char c = line[p];
      char c1 = Ahead(line, p, 1, limit);
      if (trace != nullptr) trace->start = p;
      if (IsDigit(c)) break;
      if (real && c == '.' && IsDigit(c1)) {
        text += '.';
        point = true;
        p += 1;
        break;
      }
      if (IsSign(c) && IsDigit(c1)) {
        text += c;
        p += 1;
        break;
      }
      if (real && IsSign(c) && c1 == '.' && IsDigit(Ahead(line, p, 2, limit))) {
        text += c;
        text += '.';
        point = true;
        p += 2;
        break;
      }
      if (c == 'e' && AtWordStart(line, p)) {
        if (IsSign(c1) && IsDigit(Ahead(line, p, 2, limit))) {
          text += 'e';
          text += c1;
          exponent = true;
          p += 2;
          break;
        }
        if (IsDigit(c1)) {
          unsignedExponent();
          text += "e+";
          exponent = true;
          p += 1;
          break;
        }
      }
      ++p;
    }
    // Collect its characters.
    bool rescan = false;
    while (!AtLineEnd(line, p, limit)) {
      char c = line[p];
      char c1 = Ahead(line, p, 1, limit);
      if (IsDigit(c)) {
        text += c;
        ++p;
      } else if (real && c == '.') {
        if (point) {
          skipping("\nWarning: found 2 decimal points in %s\n");
          p += 1;
          rescan = true;
          break;
        }
        text += '.';
        point = true;
        ++p;
      } else if (c == 'e') {
        if (exponent) {
          skipping("\nWarning: found 2 e's in %s\n");
          rescan = true;
          break;
        }
        if (IsSign(c1) && IsDigit(Ahead(line, p, 2, limit))) {
          text += 'e';
          text += c1;
          exponent = true;
          p += 2;
        } else if (IsDigit(c1)) {
          unsignedExponent();
          text += "e+";
          exponent = true;
          p += 1;
        } else {
          break;
        }
      } else {
        break;
      }
    }
    if (rescan) continue;
    if (text[0] == 'e') text.insert(text.begin(), '1');
    position = static_cast<int16_t>(p);
    if (trace != nullptr) trace->end = p;
    return 1;
  }
}

// The nearest 32-bit real; out-of-range values become infinities.
float ToFloat(double d) {
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

// Saturates at the 16-bit limits.
int16_t ToShort(double d) {
  if (d >= INT16_MAX) return INT16_MAX;
  if (d <= INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(d);
}

}  // namespace

int NextFloat(float& dest, FILE* file, char* line, int16_t& position) {
  std::string text;
  bool exponent = false;
  if (ScanNumber(true, file, line, position, text, exponent) < 0) return -1;
  dest = ToFloat(std::strtod(text.c_str(), nullptr));
  return 1;
}

int TraceNumber(bool real, const std::string& line, int position, ScanTrace* trace) {
  *trace = ScanTrace();
  // The scan reads no further line and writes nothing into the buffer. The
  // whole line is scanned: the run's readers take a longer line in pieces,
  // which the caller tells from the positions.
  std::string buffer = line.substr(0, INT16_MAX - 1);
  int16_t pos = static_cast<int16_t>(position);
  std::string text;
  bool exponent = false;
  if (position >= static_cast<int>(buffer.size()) ||
      ScanNumber(real, nullptr, buffer.data(), pos, text, exponent, trace) < 0) {
    return -1;
  }
  trace->text = text;
  if (real) {
    trace->value = ToFloat(std::strtod(text.c_str(), nullptr));
  } else if (exponent) {
    trace->value = ToShort(std::trunc(std::strtod(text.c_str(), nullptr)));
  } else {
    trace->value = ToShort(static_cast<double>(std::strtoll(text.c_str(), nullptr, 10)));
  }
  return 1;
}

int NextInteger(int16_t& dest, FILE* file, char* line, int16_t& position) {
  std::string text;
  bool exponent = false;
  if (ScanNumber(false, file, line, position, text, exponent) < 0) return -1;
  if (exponent) {
    dest = ToShort(std::trunc(std::strtod(text.c_str(), nullptr)));
  } else {
    dest = ToShort(static_cast<double>(std::strtoll(text.c_str(), nullptr, 10)));
  }
  return 1;
}
