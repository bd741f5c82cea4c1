/*
 * Runs the same model many times with different seeds, each in a folder of its own, and can write
 * the runs out as shell commands instead. Replicator reads the inputs once into memory, then keeps
 * up to `jobs` child processes going: Prepare decides whether a folder is already done, Start
 * forks the run, and Finish judges how it ended. A marker in the folder, holding seed,
 * configuration and a digest of the inputs, lets a repeated command skip finished runs.
 * CheckReplicableRun is a separate step that RunReplications does not make itself.
 */
#include "replicate/replicate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/file_util.h"
#include "replicate/run_folder.h"
#include "replicate/run_jobs.h"

namespace {

// kComplete is counted as skipped by Run. kFailed has already been reported and counted through
// Fail, so Run just moves on to the next number.
enum class Prepared { kReady, kComplete, kFailed };

// Good for one Run: the counters and inputs_ start empty and are not reset. The request is held by
// reference and must outlive the object.
class Replicator {
 public:
  explicit Replicator(const ReplicateRequest& request) : request_(request) {}
  int Run();

 private:
  struct Child {
    pid_t pid;
    long k;
  };

  bool ReadInputs();
  std::string Folder(long k) const { return request_.outDir + "/" + ReplicationFolderName(k); }
  // Depends on the base seed and k alone, so replication 3 of base 100 gets 103 whether it runs in
  // a batch or through --only. The sum is unsigned 32-bit and wraps past the top to 0.
  uint32_t Seed(long k) const { return request_.seed + static_cast<uint32_t>(k); }
  Prepared Prepare(long k);
  pid_t Start(long k);
  void Finish(long k, int waitStatus);
  void Fail(long k, const std::string& why);
  void ShowProgress();
  int StopChildren();

  const ReplicateRequest& request_;
  std::vector<RunInput> inputs_;
  std::string inputsDigest_;
  std::vector<Child> running_;
  long total_ = 0;
  long complete_ = 0;  // complete when the command ends, skipped ones included
  long skipped_ = 0;
  long failed_ = 0;
  // Kept apart from complete_ and failed_, which also count folders that were skipped or refused
  // without running anything; the time estimate needs real runs.
  long ranHere_ = 0;  // runs finished by this command, either way
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool progressShown_ = false;
};

// Loads the input files before any child starts, so that each replication gets the same bytes even
// if the run folder changes meanwhile. Reports its own errors and returns false.
bool Replicator::ReadInputs() {
  RunConfigText config;
  std::string err;
  std::vector<std::string> names;
  if (!ReadRunConfigText(request_.runDir + "/" + request_.configName, &config, &err) ||
      !RunInputFiles(request_.runDir, request_.configName, config, &names, &err)) {
    std::fprintf(stderr, "kivo-data replicate: %s\n", err.c_str());
    return false;
  }
  // A store the folder's last run wrote is replicated as that run read it.
  std::string when;
  std::vector<std::string> unrecoverable;
  std::vector<SolvedStore> solved;
  if (!SolvedStores(request_.runDir, &solved, &when, &unrecoverable, &err)) {
    std::fprintf(stderr, "kivo-data replicate: %s\n", err.c_str());
    return false;
  }
  for (const std::string& name : names) {
    // The file keeps its own name while the bytes may come from the source copy, so the
    // replication finds its store under the name the configuration uses.
    RunInput file{name, {}};
    std::string source = name;
    for (const SolvedStore& s : solved)
      if (s.name == name) source = s.source;
    if (!ReadWholeFile(request_.runDir + "/" + source, &file.bytes, &err)) {
      std::fprintf(stderr, "kivo-data replicate: %s\n", err.c_str());
      return false;
    }
    inputs_.push_back(std::move(file));
  }
  std::vector<std::vector<uint8_t>> contents;
  for (const RunInput& input : inputs_) contents.push_back(input.bytes);
  // Taken over the bytes as read, source copies included, so it describes what the replications
  // start from and not what the run folder's stores hold now.
  inputsDigest_ = InputsDigest(names, contents);
  // Told for a whole batch but not with --only, where a list of jobs would repeat it for each
  // line.
  if (!solved.empty() && request_.only == 0) {
    std::string list, backups;
    for (const SolvedStore& s : solved) {
      list += (list.empty() ? "" : ", ") + s.name;
      backups += (backups.empty() ? "" : ", ") + s.source;
    }
    std::printf(
        "replicate: %s hold%s the results of the run of %s (kivo-run.json); each replication "
        "starts from what that run started from, %s\n",
        list.c_str(), solved.size() == 1 ? "s" : "", when.c_str(), backups.c_str());
  }
  if (!unrecoverable.empty() && request_.only == 0) {
    std::string list;
    for (const std::string& name : unrecoverable) list += (list.empty() ? "" : ", ") + name;
    std::printf(
        "replicate: %s hold%s the results of the run of %s (kivo-run.json) and no .bak of what "
        "that run started from; the replications start from those results\n",
        list.c_str(), unrecoverable.size() == 1 ? "s" : "", when.c_str());
  }
  return true;
}

void Replicator::Fail(long k, const std::string& why) {
  ++failed_;
  // Goes back to the start of the line and clears it, so the message does not run into the
  // progress text.
  if (progressShown_) std::fprintf(stderr, "\r\033[K");
  std::fprintf(stderr, "kivo-data replicate: replication %ld (seed %lu) failed: %s\n", k,
               static_cast<unsigned long>(Seed(k)), why.c_str());
}

// Looks at the folder's marker without changing anything. No readable marker means the replication
// is not done, so an interrupted one is run again. A marker that disagrees on seed, configuration
// or inputs is refused, not overwritten, since mixing such results would spoil the set.
Prepared Replicator::Prepare(long k) {
  const std::string folder = Folder(k);
  ReplicationMarker marker;
  if (ReadReplicationMarker(folder, &marker)) {
    if (marker.seed != Seed(k) || marker.config != request_.configName) {
      Fail(k, folder + " already holds a replication with seed " + std::to_string(marker.seed) +
                  " of " + marker.config + "; give another --out or remove that folder");
      return Prepared::kFailed;
    }
    if (marker.inputs != inputsDigest_) {
      Fail(k, folder + " was made from other inputs: the files of " + request_.runDir +
                  " have changed since; give another --out or remove that folder");
      return Prepared::kFailed;
    }
    return Prepared::kComplete;
  }
  return Prepared::kReady;
}

// Returns the child's pid, or -1 with errno set when fork fails, which Run reports.
pid_t Replicator::Start(long k) {
  const std::string seed = std::to_string(Seed(k));
  std::vector<std::string> args = {request_.kivo, request_.configName, "--seed", seed,
                                   "--no-backup"};  // the stores are copies already
  // These pointers point into `args`, which must not change or go out of scope before the child
  // has used them. The list ends in a null pointer, as exec calls require.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string marker = ReplicationMarkerText({Seed(k), request_.configName, inputsDigest_});
  // Empties the stdio buffers before the fork; otherwise the child would hold a copy of pending
  // output and could write it a second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) RunKivoInFolder(Folder(k), inputs_, argv, marker, "kivo-data replicate", false);
  return pid;
}

// Turns a wait status into one count, either complete_ or failed_. A signal is tested first
// because the exit status has meaning only for a child that exited.
void Replicator::Finish(long k, int waitStatus) {
  ++ranHere_;
  const std::string folder = Folder(k);
  const std::string where = "folder " + folder + ", log " + folder + "/kivo.log";
  if (WIFSIGNALED(waitStatus)) {
    Fail(k, "kivo was ended by signal " + std::to_string(WTERMSIG(waitStatus)) + "; " + where);
    return;
  }
  int status = WEXITSTATUS(waitStatus);
  // The three named statuses come from the child's own steps around kivo and are tested before the
  // general non-zero case, which would blame kivo for them.
  if (status == kInputsNotWritten) {
    Fail(k, "the run's inputs could not be written into its folder; " + where);
    return;
  }
  if (status == kNotStarted) {
    Fail(k, "kivo could not be started; " + where);
    return;
  }
  if (status == kMarkerNotWritten) {
    Fail(k, "kivo ran, but the marker " + std::string(kReplicationMarker) +
                " could not be written; " + where);
    return;
  }
  if (status != 0) {
    Fail(k, "kivo ended with status " + std::to_string(status) + "; " + where);
    return;
  }
  ++complete_;
}

void Replicator::ShowProgress() {
  if (!request_.progress) return;
  long done = complete_ + failed_;
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string left;
  if (ranHere_ > 0) {
    // Wall time per run finished here times the runs left, so parallel jobs are already reflected
    // in the rate. With 10 in total, 2 skipped and 4 run in 20 s, done is 6 and the estimate is 20
    // / 4 * 4 = 20 s.
    double seconds = elapsed / static_cast<double>(ranHere_) * static_cast<double>(total_ - done);
    left = ", about " + std::to_string(static_cast<long>(seconds + 0.5)) + " s left";
  }
  std::fprintf(stderr, "\r\033[K%ld of %ld replications done, %ld failed%s", done, total_, failed_,
               left.c_str());
  std::fflush(stderr);
  progressShown_ = true;
}

// Waits for the children before returning, and gives the shell's usual status for a signal: 128
// plus its number, so 130 for SIGINT.
int Replicator::StopChildren() {
  std::vector<pid_t> pids;
  for (const Child& c : running_) pids.push_back(c.pid);
  StopAndWait(pids);
  if (progressShown_) std::fprintf(stderr, "\n");
  std::fprintf(stderr,
               "kivo-data replicate: stopped; %zu running replications were ended and stay "
               "incomplete; run the same command again to finish them\n",
               running_.size());
  running_.clear();
  return 128 + NotedStopSignal();
}

int Replicator::Run() {
  if (!ReadInputs()) return 1;
  // An existing folder is welcome, since that is how a repeated command resumes. EEXIST is also
  // what a plain file of that name gives, hence the IsFolder test after it.
  if (mkdir(request_.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "kivo-data replicate: cannot make the folder %s: %s; give another --out\n",
                 request_.outDir.c_str(), std::strerror(errno));
    return 1;
  }
  if (!IsFolder(request_.outDir)) {
    std::fprintf(stderr, "kivo-data replicate: %s is a file, not a folder; give another --out\n",
                 request_.outDir.c_str());
    return 1;
  }
  StopSignals signals;
  // --only narrows the span to a single number, which makes total_ 1; otherwise it is 1 to runs.
  long first = request_.only > 0 ? request_.only : 1;
  long last = request_.only > 0 ? request_.only : request_.runs;
  total_ = last - first + 1;
  long next = first;
  for (;;) {
    // Fills the free places. Skipped and refused replications take no place, so the loop passes
    // over them at once and goes on to the next that needs a process.
    while (NotedStopSignal() == 0 && static_cast<long>(running_.size()) < request_.jobs &&
           next <= last) {
      long k = next++;
      Prepared prepared = Prepare(k);
      if (prepared == Prepared::kComplete) {
        ++complete_;
        ++skipped_;
      }
      if (prepared != Prepared::kReady) continue;
      pid_t pid = Start(k);
      if (pid < 0) {
        Fail(k, std::string("cannot start a process: ") + std::strerror(errno));
        continue;
      }
      running_.push_back({pid, k});
      NoteRunning(pid, true);
    }
    // Tested before waiting, so a stop noted while starting children, or one that interrupted
    // waitpid, ends the command here.
    if (NotedStopSignal() != 0) return StopChildren();
    ShowProgress();
    // Nothing runs after the places were filled, so no number is left to start either.
    if (running_.empty()) break;
    int status = 0;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      // An interrupted wait is no failure: going round again reaches the stop test above.
      if (errno == EINTR) continue;
      break;
    }
    // waitpid gives back a pid, and this finds the replication it belongs to. k is copied before
    // the erase, which would leave the entry invalid.
    for (size_t i = 0; i < running_.size(); ++i) {
      if (running_[i].pid != pid) continue;
      long k = running_[i].k;
      NoteRunning(pid, false);
      running_.erase(running_.begin() + static_cast<long>(i));
      Finish(k, status);
      break;
    }
  }
  if (progressShown_) std::fprintf(stderr, "\n");
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::printf(
      "replicate: %ld replications in %s: %ld complete (%ld already were), %ld failed; "
      "%.1f s\n",
      total_, request_.outDir.c_str(), complete_, skipped_, failed_, elapsed);
  // One failed replication is enough for status 1, though the others still run to their end.
  return failed_ == 0 ? 0 : 1;
}

}  // namespace

// Gives text back unchanged when it holds just plain characters, else puts it in single quotes. An
// empty text becomes '' so that it still counts as an argument.
std::string ShellQuote(const std::string& text) {
  bool plain = !text.empty();
  for (char c : text) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::strchr("_@%+=:,./-", c) != nullptr;
    // strchr also finds the closing zero of its list, so a zero character would pass as plain
    // without this test.
    plain = plain && safe && c != '\0';
  }
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int CheckReplicableRun(const ReplicateRequest& request) {
  RunConfigText config;
  std::string err;
  std::vector<std::string> files;
  // Tested ahead of the reading so that a wrong name gets a message pointing to --config.
  if (!FileExists(request.runDir + "/" + request.configName)) {
    std::fprintf(stderr,
                 "kivo-data replicate: %s has no run configuration %s; name it with --config "
                 "FILE\n",
                 request.runDir.c_str(), request.configName.c_str());
    return 1;
  }
  if (!ReadRunConfigText(request.runDir + "/" + request.configName, &config, &err) ||
      !RunInputFiles(request.runDir, request.configName, config, &files, &err)) {
    std::fprintf(stderr, "kivo-data replicate: %s\n", err.c_str());
    return 1;
  }
  if (!config.drawsCoefficients()) {
    std::fprintf(stderr, "kivo-data replicate: %s\n",
                 Located(config.path, 14, 1,
                         "the run does not draw its coefficients, so every replication would be "
                         "the same; set line 14 (stochastic runs) to 1 and line 16 (draw "
                         "coefficients) to y")
                     .c_str());
    return 1;
  }
  const std::string optimisation = config.name(13);
  // Both an empty name and "none" mean that no optimisation is asked for.
  if (!optimisation.empty() && optimisation != "none") {
    std::fprintf(stderr, "kivo-data replicate: %s\n",
                 Located(config.path, 13, 1,
                         "the run optimises coefficients (" + optimisation +
                             "), which a stochastic run excludes; set line 13 to none")
                     .c_str());
    return 1;
  }
  return 0;
}

int RunReplications(const ReplicateRequest& request) {
  Replicator replicator(request);
  return replicator.Run();
}

// Writes one line per replication. Each carries the full --runs and the base --seed with its own
// --only, so a job gets the same seed and folder as in a batch run, and the lines can run in any
// order.
int EmitReplicationJobs(const ReplicateRequest& request, const std::string& dataTool,
                        const std::string& jobsFile) {
  std::string text;
  for (long k = 1; k <= request.runs; ++k) {
    const std::vector<std::string> args = {dataTool,
                                           "replicate",
                                           request.runDir,
                                           "--config",
                                           request.configName,
                                           "--runs",
                                           std::to_string(request.runs),
                                           "--seed",
                                           std::to_string(request.seed),
                                           "--out",
                                           request.outDir,
                                           "--kivo",
                                           request.kivo,
                                           "--only",
                                           std::to_string(k)};
    for (size_t a = 0; a < args.size(); ++a) text += (a == 0 ? "" : " ") + ShellQuote(args[a]);
    text += "\n";
  }
  // An earlier list of jobs: its first line runs one replication.
  auto earlierJobs = [](const std::vector<uint8_t>& head, uint64_t) {
    // Takes the first line, or the whole head if it has no line end. The words searched for are
    // ones ShellQuote leaves unquoted, so lists written above are recognised; changing the
    // argument names means changing this test.
    std::string first(head.begin(), std::find(head.begin(), head.end(), '\n'));
    return first.find(" replicate ") != std::string::npos &&
           first.find(" --only ") != std::string::npos;
  };
  std::string err;
  if (!MayReplaceOutput(jobsFile, earlierJobs, "a list of replication jobs", "--emit-jobs", &err)) {
    std::fprintf(stderr, "kivo-data replicate: %s\n", err.c_str());
    return 1;
  }
  PendingFiles files;
  files.Add(jobsFile, std::vector<uint8_t>(text.begin(), text.end()));
  if (!files.Commit(&err)) {
    std::fprintf(stderr, "kivo-data replicate: %s\n", err.c_str());
    return 1;
  }
  std::printf("replicate: %ld job lines in %s\n", request.runs, jobsFile.c_str());
  return 0;
}
