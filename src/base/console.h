// The console layer: the one place that talks to the terminal.
//
// Keys come from standard input. At a terminal the input is read in raw mode
// without echo while a key is awaited (so Ctrl-C is key 3, not a signal), and
// the cursor, editing and function keys' escape sequences arrive as 0 followed
// by a scan code: Up 72, Down 80, Left 75, Right 77, Home 71, End 79, Ins 82,
// Del 83, F3 61, Ctrl-Left 115, Ctrl-Right 116, Ctrl-PgUp 132. The terminal's
// mode is restored after every key and on every exit path. Not at a terminal
// each byte is one key. ReadKey returns -1 at the end of input.
//
// "Direct console output" goes to the controlling terminal when the process
// has one, else to standard error. Clear screen, cursor and attribute
// operations are ANSI sequences written only when the console is a terminal.
// Standard output is flushed before every console write and every key read, so
// what a user sees keeps the order of events.
//
// Tests install a ScriptedConsole to feed keys and capture output.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

class Console {
 public:
  virtual ~Console() = default;
  // Next key: 0..255, 0 then a scan code for extended keys, -1 at end of input.
  virtual int ReadKey() = 0;
  virtual void Write(std::string_view text) = 0;
  virtual void ClearScreen() = 0;
  // Rows and columns count from 1.
  virtual void MoveCursor(int row, int col) = 0;
  virtual void CursorPosition(int* row, int* col) = 0;
  virtual void ClearToEol() = 0;
  virtual void SetAttribute(int attr) = 0;
  virtual int Attribute() = 0;
  virtual bool IsTerminal() = 0;
};

// The console in use: the process's own unless a test has installed another.
Console& TheConsole();
// Installs `console` (not owned) as the console in use; nullptr restores the process's own.
void SetConsole(Console* console);

// When a key wait has the terminal in raw mode, puts its mode back and
// returns true; false otherwise. Safe in a signal handler.
bool RestoreTerminalMode();

// Scan code of the escape sequence `sequence` (the bytes after ESC, e.g.
// "[A"), 0 when it is an unknown sequence.
int EscapeScanCode(std::string_view sequence);

// Formatted direct console output.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(const char* format, va_list args);

// A console for tests: keys come from a script, output is recorded as text with
// the control operations written as <cls>, <at R,C>, <eol> and <attr N>.
class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::string keys = "") : keys(std::move(keys)) {}
  int ReadKey() override;
  void Write(std::string_view text) override;
  void ClearScreen() override;
  void MoveCursor(int row, int col) override;
  void CursorPosition(int* row, int* col) override;
  void ClearToEol() override;
  void SetAttribute(int attr) override;
  int Attribute() override { return attribute; }
  bool IsTerminal() override { return terminal; }

  std::string keys;
  size_t next = 0;
  std::string output;
  int row = 1, col = 1;
  int attribute = 7;
  bool terminal = false;
};

// Installs a ScriptedConsole for the lifetime of this object.
class ScopedConsole {
 public:
  explicit ScopedConsole(std::string keys = "")
      : console(std::move(keys)), previous_(&TheConsole()) {
    SetConsole(&console);
  }
  // Puts back the console that was in use, so that scopes may nest.
  ~ScopedConsole() { SetConsole(previous_); }
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;
  ScriptedConsole console;

 private:
  Console* previous_;
};
