/*
 * Sends console text and key reads to the installed Console, or to a process console built on
 * first use when none is installed. The printf functions format their text and write it through
 * TheConsole, so a ScriptedConsole given to SetConsole records it, with screen actions as tags.
 */
#include "driver/console.h"

#include <unistd.h>
#include <cstdio>
#include <string>

namespace {

// Plain console over standard input and standard error. The terminal details
// (raw mode, escape sequences, the controlling terminal) are refined below.
class ProcessConsole : public Console {
 public:
  int ReadKey() override {
    // Shows pending output before the read blocks. End of input and a failed read both give -1.
    std::fflush(stdout);
    unsigned char c;
    ssize_t n = read(0, &c, 1);
    return n == 1 ? c : -1;
  }
  void Write(std::string_view text) override {
    // Flushing standard output first keeps the two streams in order.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  void ClearScreen() override {}
  void MoveCursor(int, int) override {}
  void CursorPosition(int* row, int* col) override {
    *row = 1;
    *col = 1;
  }
  void ClearToEol() override {}
  void SetAttribute(int attr) override { attribute_ = attr; }
  int Attribute() override { return attribute_; }
  bool IsTerminal() override { return false; }

 private:
  int attribute_ = 7;
};

Console* g_installed = nullptr;

Console& ProcessOwn() {
  static ProcessConsole console;
  return console;
}

}  // namespace

Console& TheConsole() {
  return g_installed ? *g_installed : ProcessOwn();
}

void SetConsole(Console* console) {
  // The console is not owned here and must outlive its use; nullptr brings back the process
  // console.
  g_installed = console;
}

void ConsoleVPrintf(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and leaves args for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  TheConsole().Write(text);
}

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ConsoleVPrintf(format, args);
  va_end(args);
}

int ScriptedConsole::ReadKey() {
  if (next >= keys.size()) return -1;
  // The cast keeps bytes above 127 from turning negative and passing for -1.
  return static_cast<unsigned char>(keys[next++]);
}

void ScriptedConsole::Write(std::string_view text) {
  output.append(text);
}

void ScriptedConsole::ClearScreen() {
  output += "<cls>";
}

void ScriptedConsole::MoveCursor(int r, int c) {
  row = r;
  col = c;
  output += "<at " + std::to_string(r) + "," + std::to_string(c) + ">";
}

void ScriptedConsole::CursorPosition(int* r, int* c) {
  *r = row;
  *c = col;
}

void ScriptedConsole::ClearToEol() {
  output += "<eol>";
}

void ScriptedConsole::SetAttribute(int attr) {
  attribute = attr;
  output += "<attr " + std::to_string(attr) + ">";
}
