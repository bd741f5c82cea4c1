/*
 * Carries out single kivo runs in throwaway folders. A caller finds the program, makes a
 * ScratchFolder, sets configuration lines in the inputs held in memory, and RunOnce hands them to
 * RunShockSet as a set of which one run is picked. A NotedStop around these calls keeps a signal
 * in a process-wide flag that the caller has to poll. During a run RunShockSet puts its own
 * handlers in place and restores these at its end.
 */
#include "replicate/scratch_run.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "formats/file_util.h"
#include "replicate/run_folder.h"

namespace {

volatile std::sig_atomic_t gNotedSignal = 0;

void NoteSignal(int signal) {
  gNotedSignal = signal;
}

// One saved pair serves the whole process, so one NotedStop may live at a time.
struct sigaction gOldInt = {};
struct sigaction gOldTerm = {};

}  // namespace

// The result is made absolute because the runner changes into the run's folder before it starts
// kivo, where a relative path would lead elsewhere.
bool FindKivoProgram(const std::string& given, std::string* kivo, std::string* err) {
  *kivo = given;
  if (kivo->empty()) *kivo = KivoBesideUs();
  if (kivo->empty() || access(kivo->c_str(), X_OK) != 0) {
    *err = "cannot run " + (kivo->empty() ? "kivo: it is not beside kivo-data" : *kivo) +
           "; name the kivo program with --kivo PATH";
    return false;
  }
  *kivo = FullPath(*kivo);
  return true;
}

ScratchFolder::~ScratchFolder() {
  if (!path_.empty()) RemoveFolder(path_);
}

bool ScratchFolder::Make(std::string* err) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kivo-data-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    *err = "cannot make a scratch folder " + pattern + ": " + std::strerror(errno) +
           "; set TMPDIR to a folder with room";
    return false;
  }
  path_ = name.data();
  return true;
}

void RemoveFolder(const std::string& path) {
  // With an error code remove_all reports a file system error without throwing, as the destructor
  // needs.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::vector<ShockInput> WithConfigLines(std::vector<ShockInput> inputs,
                                        const std::string& configName,
                                        const std::vector<std::pair<int, std::string>>& lines) {
  for (ShockInput& input : inputs) {
    if (input.name != configName) continue;
    std::string text(input.bytes.begin(), input.bytes.end());
    for (const auto& [line, value] : lines) text = WithConfigValue(text, line, value);
    input.bytes.assign(text.begin(), text.end());
  }
  return inputs;
}

int RunOnce(const ShockRequest& request, const std::vector<ShockInput>& inputs,
            const std::string& label, const std::string& parent, std::string* folder) {
  ShockRequest one = request;
  one.outDir = parent;
  one.shocks = {label};
  one.jobs = 1;
  one.only = 1;
  *folder = parent + "/" + ShockFolderName(1);
  // A marker left by an earlier call would make RunShockSet skip the run or refuse the folder.
  RemoveFolder(*folder);
  // Runs are indexed by number and `only` is 1, so the first copy just fills the base run's place.
  const int status = RunShockSet(one, {inputs, inputs});
  // The folder goes with the scratch folder: the end of kivo's output is shown.
  std::string log, ignored;
  if (status == 1 && ReadWholeFile(*folder + "/kivo.log", &log, &ignored)) {
    // Walks back to the 21st line end; the one that closes the log counts as the first, which
    // leaves twenty lines. A shorter log is shown whole.
    size_t from = log.size();
    for (int lines = 0; from > 0 && lines <= 20; --from)
      if (log[from - 1] == '\n') ++lines;
    std::fprintf(
        stderr,
        "kivo-data: the run was in a scratch folder, now removed; kivo's output ended with:\n%s\n",
        log.substr(from).c_str());
  }
  return status;
}

NotedStop::NotedStop() {
  gNotedSignal = 0;
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &gOldInt);
  sigaction(SIGTERM, &action, &gOldTerm);
}

NotedStop::~NotedStop() {
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
}

int NotedStop::Signal() {
  return gNotedSignal;
}
