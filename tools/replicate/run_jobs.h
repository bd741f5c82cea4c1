// What the commands that run kivo in folders of their own (replicate, shock)
// share: the runner of one folder in a child process, its exit statuses, and
// the handling of SIGINT and SIGTERM that stops the running children first.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

// One input file of a run, written into its folder under `name`.
struct RunInput {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Exit statuses of a runner other than kivo's own (0 to 9, 130 and 143).
constexpr int kMarkerNotWritten = 124;
constexpr int kInputsNotWritten = 125;
constexpr int kNotStarted = 127;

// Writes `inputs` into `folder`, straight to their names: a folder counts as
// complete only once its marker is written. False with *err.
bool WriteRunInputs(const std::string& folder, const std::vector<RunInput>& inputs,
                    std::string* err);

// The runner of one folder, in the child process: makes and fills the folder
// (first removing a stale marker when `dropStaleMarker`), runs kivo (`argv`)
// there and waits for it, and writes `marker` as the folder's marker when kivo
// ends with status 0; ends with kivo's status (or its signal), or with one of
// the statuses above. It leads a session of its own, with kivo in it, so that
// kivo has no controlling terminal (its console messages go to the log too,
// and a key typed at the terminal never reaches it) and one signal to the
// group stops both. Standard input is /dev/null, output and errors go to
// kivo.log; its own messages start with `program` ("kivo-data shock").
[[noreturn]] void RunKivoInFolder(const std::string& folder, const std::vector<RunInput>& inputs,
                                  std::vector<char*> argv, const std::string& marker,
                                  const char* program, bool dropStaleMarker);

// While one lives, SIGINT and SIGTERM are noted instead of ending the program,
// and the children noted as running are stopped at once; the previous
// handlers come back at its end.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
};

// The signal noted since the StopSignals began, 0 when none.
int NotedStopSignal();

// Notes a runner as running (or no longer), for the signal handler.
void NoteRunning(pid_t pid, bool running);

// Stops the runners `pids` and their groups, waits for them and notes them as
// no longer running.
void StopAndWait(const std::vector<pid_t>& pids);
