#include "base/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/interrupts.h"

namespace {

// --- Terminal mode -------------------------------------------------------

// The terminal's mode before raw mode, and whether raw mode is in force. Kept
// in plain statics so that the exit and signal handlers can restore it.
struct termios g_saved_mode;
volatile sig_atomic_t g_raw = 0;
int g_raw_fd = -1;

void RestoreMode() {
  if (g_raw) {
    tcsetattr(g_raw_fd, TCSANOW, &g_saved_mode);
    g_raw = 0;
  }
}

}  // namespace

bool RestoreTerminalMode() {
  if (!g_raw) return false;
  RestoreMode();
  return true;
}

namespace {

void OnFatalSignal(int sig) {
  RestoreMode();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void InstallRestoreHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreMode);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      std::signal(sig, OnFatalSignal);
    }
  }
}

// Raw mode on `fd` for the lifetime of this object: no echo, no line editing,
// no signals from keys, no flow control, no CR translation; output unchanged.
class RawMode {
 public:
  explicit RawMode(int fd) {
    if (tcgetattr(fd, &g_saved_mode) != 0) return;
    InstallRestoreHandlers();
    struct termios raw = g_saved_mode;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw_fd = fd;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) g_raw = 1;
  }
  ~RawMode() { RestoreMode(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
};

// --- Keys ----------------------------------------------------------------

struct EscapeKey {
  const char* sequence;
  int scan;
};

// xterm, VT and Linux console spellings of the keys the line editor knows.
constexpr EscapeKey kEscapeKeys[] = {
    {"[A", 72},     {"OA", 72},   {"[B", 80},   {"OB", 80},     {"[D", 75},   {"OD", 75},
    {"[C", 77},     {"OC", 77},   {"[H", 71},   {"OH", 71},     {"[1~", 71},  {"[7~", 71},
    {"[F", 79},     {"OF", 79},   {"[4~", 79},  {"[8~", 79},    {"[2~", 82},  {"[3~", 83},
    {"OR", 61},     {"[13~", 61}, {"[[C", 61},  {"[1;5D", 115}, {"O5D", 115}, {"[5D", 115},
    {"[1;5C", 116}, {"O5C", 116}, {"[5C", 116}, {"[5;5~", 132},
};

// Reads one byte of `fd`; waits at most `timeout_ms` when it is not negative.
// Returns -1 at the end of input or when nothing came in time.
int ReadByte(int fd, int timeout_ms) {
  if (timeout_ms >= 0) {
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do {
      r = poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return -1;
  }
  unsigned char c;
  ssize_t n;
  do {
    n = read(fd, &c, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}

// Waits for one byte of `fd` (standard input, a terminal or not): the byte, or
// -1 at the end of input. A signal noted before or during the wait ends it as
// the end of input would, so nothing can hold the run after SIGTERM: the run
// goes on to its next year and stops there with the years and the macro
// series it has, as it would outside a wait.
int WaitForByte(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  // The interrupts are held back between the look at the noted signal and the
  // wait, and let in only by the wait itself: one that came in between would
  // otherwise be noted after the look and the wait go on.
  sigset_t interrupts, before, during;
  sigemptyset(&interrupts);
  for (int sig : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&interrupts, sig);
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  during = before;
  for (int sig : {SIGINT, SIGTERM, SIGPIPE}) sigdelset(&during, sig);
  int r = -1;
  while (PendingInterrupt() == 0) {
    // ppoll, unlike read, is never restarted after a handler, so a signal
    // during the wait always comes back here.
    r = ppoll(&p, 1, nullptr, &during);
    if (r > 0 || (r < 0 && errno != EINTR)) break;
    r = -1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return r > 0 ? ReadByte(fd, -1) : -1;
}

// The rest of an escape sequence after ESC: '[' or 'O', parameters, and the
// final byte. Bytes that follow ESC later than kEscapeWaitMs make it a lone ESC.
constexpr int kEscapeWaitMs = 50;

// Returns "" for a lone ESC; `after` then holds the key that followed it, or -1.
std::string ReadEscapeSequence(int fd, int* after) {
  std::string seq;
  int c = ReadByte(fd, kEscapeWaitMs);
  *after = -1;
  if (c != '[' && c != 'O') {
    *after = c;
    return seq;
  }
  seq += static_cast<char>(c);
  while (seq.size() < 16) {
    c = ReadByte(fd, kEscapeWaitMs);
    if (c < 0) break;
    seq += static_cast<char>(c);
    bool linux_fkey = seq == "[[";
    if (!linux_fkey && c >= 0x40 && c <= 0x7e) break;
  }
  return seq;
}

// --- Output --------------------------------------------------------------

// ANSI foreground/background colour numbers of the text attribute's colours.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class ProcessConsole : public Console {
 public:
  ProcessConsole() {
    tty_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    out_ = tty_ >= 0 ? tty_ : 2;
  }

  int ReadKey() override {
    std::fflush(stdout);
    if (pending_ >= 0) return std::exchange(pending_, -1);
    if (!isatty(0)) return WaitForByte(0);
    RawMode raw(0);
    for (;;) {
      int c = WaitForByte(0);
      if (c != 27) return c;
      int after = -1;
      std::string seq = ReadEscapeSequence(0, &after);
      if (seq.empty()) {
        pending_ = after;
        return 27;
      }
      int scan = EscapeScanCode(seq);
      if (scan == 0) continue;  // a key this program does not use
      pending_ = scan;
      return 0;
    }
  }

  void Write(std::string_view text) override {
    std::fflush(stdout);
    std::fflush(stderr);
    while (!text.empty()) {
      ssize_t n = write(out_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

  void ClearScreen() override { Control("\x1b[2J\x1b[H"); }

  void MoveCursor(int row, int col) override {
    Control("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H");
  }

  void CursorPosition(int* row, int* col) override {
    *row = 1;
    *col = 1;
    if (!IsTerminal()) return;
    Control("\x1b[6n");
    // The answer is ESC [ row ; col R on the terminal's input.
    RawMode raw(tty_);
    std::string answer;
    while (answer.size() < 32) {
      int c = ReadByte(tty_, 200);
      if (c < 0) return;
      if (c == 'R') break;
      answer += static_cast<char>(c);
    }
    int r = 0, c = 0;
    if (std::sscanf(answer.c_str(), "\x1b[%d;%d", &r, &c) == 2 && r > 0 && c > 0) {
      *row = r;
      *col = c;
    }
  }

  void ClearToEol() override { Control("\x1b[K"); }

  // The attribute is a text-mode colour byte: foreground in bits 0-2,
  // intensity in bit 3, background in bits 4-6.
  void SetAttribute(int attr) override {
    attribute_ = attr;
    Control("\x1b[0;" + std::string(attr & 8 ? "1;" : "") + "3" +
            std::to_string(kAnsiColour[attr & 7]) + ";4" +
            std::to_string(kAnsiColour[(attr >> 4) & 7]) + "m");
  }
  int Attribute() override { return attribute_; }
  bool IsTerminal() override { return tty_ >= 0; }

 private:
  void Control(const std::string& sequence) {
    if (IsTerminal()) Write(sequence);
  }

  int tty_ = -1;
  int out_ = 2;
  int pending_ = -1;
  int attribute_ = 7;
};

Console* g_installed = nullptr;

// Never destroyed, so that objects destroyed at exit can still write to it.
Console& ProcessOwn() {
  static ProcessConsole* console = new ProcessConsole;
  return *console;
}

}  // namespace

int EscapeScanCode(std::string_view sequence) {
  for (const EscapeKey& k : kEscapeKeys) {
    if (sequence == k.sequence) return k.scan;
  }
  return 0;
}

Console& TheConsole() {
  return g_installed ? *g_installed : ProcessOwn();
}

void SetConsole(Console* console) {
  g_installed = console;
}

void ConsoleVPrintf(const char* format, va_list args) {
  va_list copy;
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
