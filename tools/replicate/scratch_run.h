// Single kivo runs for the data tool's searches and simulations: each in a
// folder made under a scratch folder that is removed with everything in it,
// so that the run folder the inputs came from is only read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formats/file_util.h"
#include "replicate/shock_runs.h"

// The kivo program: `given` when not empty, else the one beside kivo-data.
// False with *err saying how to name it.
bool FindKivoProgram(const std::string& given, std::string* kivo, std::string* err);

// A folder made under $TMPDIR (else /tmp) and removed, whatever it holds, at
// scope end.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();
  // Makes the folder; false with *err.
  bool Make(std::string* err);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Removes a folder and what it holds; quiet when it is not there.
void RemoveFolder(const std::string& path);

// The inputs with lines of the run configuration `configName` given new values.
std::vector<ShockInput> WithConfigLines(std::vector<ShockInput> inputs,
                                        const std::string& configName,
                                        const std::vector<std::pair<int, std::string>>& lines);

// Runs kivo once on `inputs` in the folder `parent`/shock-001 (a marked,
// complete folder afterwards), `label` naming the run in messages. Returns 0,
// 1 when the run failed (reported on standard error with its log), 128 + the
// signal after SIGINT or SIGTERM. *folder receives the run's folder.
int RunOnce(const ShockRequest& request, const std::vector<ShockInput>& inputs,
            const std::string& label, const std::string& parent, std::string* folder);

// SIGINT and SIGTERM between runs are noted, not fatal, until scope end, so
// that a search stops at its next step with its files whole.
class NotedStop {
 public:
  NotedStop();
  NotedStop(const NotedStop&) = delete;
  NotedStop& operator=(const NotedStop&) = delete;
  ~NotedStop();
  // 0, or the signal noted.
  static int Signal();
};
