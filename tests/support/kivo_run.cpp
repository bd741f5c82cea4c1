/*
 * Starts child processes with fork, waits for them by polling, and writes the small input files a
 * run reads. RunProgram passes input and output through files in a private temporary folder, so a
 * child cannot block on a full pipe, and it returns once the child has ended. StartDetached
 * returns at once; its caller reaps the pid later, for which WaitOrKill serves. Both waits go
 * through WaitForChild and then hand the wait status to CheckChildForSanitizerReport, so a
 * sanitizer's exit status fails the running test.
 */
#include "support/kivo_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "images/vam_writer.h"
#include "store/fix_bank.h"
#include "support/sanitizer_log.h"

int StartDetached(const std::string& dir, int (*body)(void* arg), void* arg) {
  // Text still buffered at the fork would be copied into the child and written a second time by
  // its std::exit.
  std::fflush(nullptr);
  pid_t pid = fork();
  // The parent leaves here, also with -1 when fork failed; everything below runs in the child.
  if (pid != 0) return pid;
  setsid();
  int in = open("/dev/null", O_RDONLY);
  std::string path = dir + "/out.txt";
  int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The files are opened before chdir, so a relative `dir` means the same folder for both. _exit
  // skips the exit handlers and static destructors copied from the test program.
  if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  std::exit(body(arg));  // static destruction runs, as at a program's end
}

namespace {

struct PipeRun {
  int readEnd = -1, writeEnd = -1;
  std::string config;
};

int RunKivoOnPipe(void* arg) {
  const PipeRun& run = *static_cast<PipeRun*>(arg);
  // Replaces the /dev/null that StartDetached has already put on standard input.
  dup2(run.readEnd, 0);
  close(run.readEnd);
  // If the child kept its own copy of the write end, it would never see end of input after the
  // caller closes the other one.
  close(run.writeEnd);
  execl(KIVO_BIN, KIVO_BIN, run.config.c_str(), static_cast<char*>(nullptr));
  // Reached only when execl fails; StartDetached turns it into the child's exit status.
  return 127;
}

}  // namespace

int StartKivoOnPipe(const std::string& dir, const std::string& config, int* writeEnd) {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  PipeRun run{ends[0], ends[1], config};
  // `run` is on this function's stack, but the child works on its own copy of the memory after the
  // fork, so returning while it starts is fine.
  int pid = StartDetached(dir, RunKivoOnPipe, &run);
  close(ends[0]);
  *writeEnd = ends[1];
  return pid;
}

bool WaitForFileText(const std::string& path, const std::string& text, int seconds) {
  // Time is counted in pauses, not by a clock: 2 seconds means 200 checks with 10 ms after each.
  // The check after the loop catches text that came during the last pause, and is the only one
  // when `seconds` is 0.
  for (int waited = 0; waited < seconds * 1000; waited += 10) {
    if (ReadFileText(path).find(text) != std::string::npos) return true;
    usleep(10000);
  }
  return ReadFileText(path).find(text) != std::string::npos;
}

namespace {

// Polls with WNOHANG so that the wait can be bounded. After the time is up it kills the child and
// reaps it with a blocking waitpid, so no zombie stays and *status is filled in for both results.
bool WaitForChild(int pid, int seconds, int* status) {
  for (int waited = 0; waited < seconds * 1000; waited += 10) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

}  // namespace

bool WaitOrKill(int pid, int seconds, int* status) {
  bool ended = WaitForChild(pid, seconds, status);
  // No output is passed along, so only the exit status can reveal a report here.
  CheckChildForSanitizerReport("the child " + std::to_string(pid), *status);
  return ended;
}

std::string MakeTempDir() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/kivo_test_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  return tmpl;
}

void RemoveTree(const std::string& dir) {
  std::error_code error;
  // A folder that is already gone is no error for remove_all; other failures end the test program.
  std::filesystem::remove_all(dir, error);
  if (error) std::abort();
}

void WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir + "/" + name, std::ios::binary) << text;
}

// Labels count from 1: {"Test run", "2001"} becomes "Setting 1;Test run" and "Setting 2;2001",
// each with a newline.
std::string ConfigText(const std::vector<std::string>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    text += "Setting " + std::to_string(i + 1) + ";" + values[i] + "\n";
  }
  return text;
}

std::vector<std::string> DefaultConfigValues() {
  // Position decides the meaning: "fixes" is setting 7 and "model" setting 9, the stems of the
  // fixes.fin and model.vam that WriteMinimalModel writes.
  return {"Test run", "2001", "2003",  "2002", "0",    "y", "fixes", "none",
          "model",    "none", "32000", "25",   "none", "0", "n",     "n"};
}

void WriteMinimalRun(const std::string& dir) {
  WriteFile(dir, "kivo.cfg", ConfigText(DefaultConfigValues()));
  std::string sectors;
  for (int i = 1; i <= 8; ++i) sectors += "Sector " + std::to_string(i) + "         e\n";
  WriteFile(dir, "sectors.ttl", sectors);
  WriteFile(dir, "heart.dim", "1\nx1\n");
  WriteFile(dir, "heart.dat", "gdp\ncoeff =\n1\n");
  WriteMinimalModel(dir);
}

void WriteMinimalModel(const std::string& dir) {
  // Every vector and matrix the model declares, 8 sectors, all values 0, for
  // 2000..2003; the solution order, the spread and empty equation sets.
  VamLayout layout;
  layout.firstYear = 2000;
  layout.lastYear = 2003;
  for (const char* name :
       {"out",  "pce", "gov",  "inv",  "ex",   "im",  "fd",  "outN",   "pceN", "govN", "invN",
        "exN",  "imN", "fdN",  "dep",  "lab",  "cap", "ind", "va",     "depc", "labc", "capc",
        "indc", "vac", "pcec", "invc", "govc", "exc", "imc", "prices", "x",    "y",    "fix"}) {
    VamEntrySpec e;
    e.name = name;
    e.rows = 8;
    layout.entries.push_back(e);
  }
  for (const char* name : {"FM", "AM"}) {
    VamEntrySpec e;
    e.name = name;
    e.rows = 8;
    e.cols = 8;
    e.type = 'm';
    layout.entries.push_back(e);
  }
  std::vector<float> records(static_cast<size_t>(layout.years()) * layout.nnpy(), 0.0f);
  std::string err;
  if (!WriteVamFile(dir + "/model.vam", layout, records, &err)) std::abort();
  // The bank is encoded for the number of entries, so both loops must have filled the layout
  // first: 33 vectors and 2 matrices make 35.
  std::vector<uint8_t> bank = EncodeEmptyFixBank(static_cast<int>(layout.entries.size()));
  WriteFile(dir, "fixes.fin", std::string(bank.begin(), bank.end()));
  WriteFile(dir, "triang.iv", "order\n1 2 3 4 5 6 7 8\n");
  // One share for each of the 8 sectors; 8 times .125 is 1.
  WriteFile(dir, "PCESpread.dat", "spread\n.125 .125 .125 .125 .125 .125 .125 .125\n");
  WriteFile(dir, "lastdata", "out 2000\n");
  WriteFile(dir, "pce.eqn", "0 3 0\n");
  WriteFile(dir, "import.eqn", "0 2 0\n");
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

KivoResult RunKivo(const std::string& dir, const KivoRun& run) {
  return RunProgram(KIVO_BIN, dir, run);
}

KivoResult RunProgram(const std::string& program, const std::string& dir, const KivoRun& run) {
  std::string io = MakeTempDir();
  WriteFile(io, "in", run.keys);
  std::vector<std::string> argv_text = {run.argv0.empty() ? program : run.argv0};
  argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
  // These pointers lead into the strings of argv_text, which must therefore not grow or change
  // from here until execv.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  KivoResult result;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: console output goes to standard error
    int in = open((io + "/in").c_str(), O_RDONLY);
    int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The file executed is `program` even when argv0 gives the child another name to see.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  result.timed_out = !WaitForChild(pid, run.timeout_seconds, &status);
  // A child ended by a signal has no exit status, so the result keeps -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = ReadFileText(io + "/out");
  result.err = ReadFileText(io + "/err");
  RemoveTree(io);
  CheckChildForSanitizerReport(program, status, result.out + result.err);
  return result;
}
