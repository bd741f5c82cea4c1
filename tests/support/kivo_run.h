// Running the built kivo program in a scratch folder, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

// A fresh temporary folder (mkdtemp); removed by RemoveTree.
std::string MakeTempDir();
void RemoveTree(const std::string& dir);

// Writes `text` into dir/name.
void WriteFile(const std::string& dir, const std::string& name, const std::string& text);

// A run configuration file of sixteen "label;value" lines.
std::string ConfigText(const std::vector<std::string>& values);

// Values of a run over 2001..2003 on "model.vam" with no macro bank.
std::vector<std::string> DefaultConfigValues();

// Writes "kivo.cfg" of DefaultConfigValues, a "sectors.ttl" of eight 'e'
// sectors, one-equation coefficient files ("heart.dim", "heart.dat") and
// WriteMinimalModel's files.
void WriteMinimalRun(const std::string& dir);

// The smallest model that runs cleanly: "model.vam" with the model's vectors
// and matrices for 8 sectors, all 0, and the order, spread, last-data and
// (empty) equation files.
void WriteMinimalModel(const std::string& dir);

struct KivoResult {
  int status = -1;  // exit status, or -1 when killed (see timed_out)
  bool timed_out = false;
  std::string out;  // standard output
  std::string err;  // standard error (and direct console output: there is no terminal)
};

struct KivoRun {
  std::vector<std::string> args;  // after the program name
  std::string keys;               // standard input; its end follows
  std::string argv0;              // the program name kivo sees; default: its path
  int timeout_seconds = 60;
};

// Runs kivo in `dir` in a new session without a controlling terminal.
KivoResult RunKivo(const std::string& dir, const KivoRun& run = {});

// Runs `program` the same way (run.argv0, when given, is the name it sees).
KivoResult RunProgram(const std::string& program, const std::string& dir, const KivoRun& run);

// Starts a child process for a run in `dir`, in a new session without a
// controlling terminal, standard input /dev/null and standard output and
// error to dir/out.txt; the child runs `body` and ends with its status.
// Returns the child's pid.
int StartDetached(const std::string& dir, int (*body)(void* arg), void* arg);

// Starts kivo CONFIG in `dir` as StartDetached does, but with standard input
// the read end of a new pipe. Its write end goes to *writeEnd and stays open
// until the caller closes it, so the pipe delivers nothing meanwhile.
int StartKivoOnPipe(const std::string& dir, const std::string& config, int* writeEnd);

// Waits at most `seconds` for the file at `path` to hold `text`; true when it does.
bool WaitForFileText(const std::string& path, const std::string& text, int seconds);

// Waits at most `seconds` for the child `pid` to end and kills it then.
// True when it ended by itself; *status is its wait status either way.
bool WaitOrKill(int pid, int seconds, int* status);

// The whole contents of a file ("" when it cannot be read).
std::string ReadFileText(const std::string& path);
