#include "replicate/run_jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/file_util.h"
#include "replicate/run_folder.h"

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

// The running children's process ids (0 in a free slot), for the signal
// handler: it stops their process groups itself, so that a signal that arrives
// just before the wait for a child still ends that wait at once.
constexpr int kMaxJobs = 1024;
volatile std::sig_atomic_t gRunningPids[kMaxJobs] = {};

// Stops a runner and its group (kivo in it); the runner itself too, for the
// moment before it has made its group.
void StopRunner(pid_t pid) {
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
}

void NoteStopSignal(int signal) {
  gStopSignal = signal;
  for (int i = 0; i < kMaxJobs; ++i)
    if (gRunningPids[i] != 0) StopRunner(static_cast<pid_t>(gRunningPids[i]));
}

}  // namespace

bool WriteRunInputs(const std::string& folder, const std::vector<RunInput>& inputs,
                    std::string* err) {
  for (const RunInput& input : inputs) {
    const std::string path = folder + "/" + input.name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
      *err = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    size_t done = 0;
    while (done < input.bytes.size()) {
      ssize_t n = write(fd, input.bytes.data() + done, input.bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 || done != input.bytes.size()) {
      *err = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// This program has one thread, so the child may run ordinary code.
void RunKivoInFolder(const std::string& folder, const std::vector<RunInput>& inputs,
                     std::vector<char*> argv, const std::string& marker, const char* program,
                     bool dropStaleMarker) {
  setsid();
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if ((mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) || chdir(folder.c_str()) != 0)
    _exit(kInputsNotWritten);
  int in = open("/dev/null", O_RDONLY);
  int log = open("kivo.log", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || log < 0) _exit(kInputsNotWritten);
  dup2(in, 0);
  dup2(log, 1);
  dup2(log, 2);
  close(in);
  close(log);
  auto report = [program](const std::string& message) {
    std::string line = std::string(program) + ": " + message + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
  };
  std::string err;
  // A stale marker goes first, so that a folder cut short is never complete.
  if (dropStaleMarker) unlink(kReplicationMarker);
  if (!WriteRunInputs(".", inputs, &err)) {
    report(err);
    _exit(kInputsNotWritten);
  }
  pid_t kivo = fork();
  if (kivo == 0) {
    execv(argv[0], argv.data());
    report("the kivo program could not be started");
    _exit(kNotStarted);
  }
  int status = 0;
  if (kivo < 0) _exit(kNotStarted);
  while (waitpid(kivo, &status, 0) < 0) {
    if (errno != EINTR) _exit(kNotStarted);
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    _exit(128 + WTERMSIG(status));
  }
  if (WEXITSTATUS(status) != 0) _exit(WEXITSTATUS(status));
  PendingFiles files;
  files.Add(kReplicationMarker, std::vector<uint8_t>(marker.begin(), marker.end()));
  if (!files.Commit(&err)) {
    report(err);
    _exit(kMarkerNotWritten);
  }
  _exit(0);
}

StopSignals::StopSignals() {
  gStopSignal = 0;
  struct sigaction action = {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
}

int NotedStopSignal() {
  return static_cast<int>(gStopSignal);
}

void NoteRunning(pid_t pid, bool running) {
  for (int i = 0; i < kMaxJobs; ++i) {
    if (gRunningPids[i] == (running ? 0 : pid)) {
      gRunningPids[i] = running ? pid : 0;
      return;
    }
  }
}

void StopAndWait(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) StopRunner(pid);
  for (pid_t pid : pids) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    NoteRunning(pid, false);
  }
}
