/*
 * Finds an installed browser on PATH and runs it headless on a local page, handing back its exit
 * status and both output streams.
 */
#include "support/chromium.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/kivo_run.h"

// Directory order wins over name order: google-chrome in an early PATH entry is chosen before
// chromium in a later one.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  return "";
}

ChromiumResult RunChromium(const std::string& chromium, const std::string& scratch,
                           const std::string& file, const std::vector<std::string>& args) {
  // Numbers the profile directories, so that runs sharing one scratch directory start without each
  // other's state.
  static int profiles = 0;
  KivoRun run;
  run.args = {"--headless",
              "--disable-gpu",
              "--disable-quic",
              "--no-first-run",
              "--disable-background-networking",
              "--disable-component-update",
              "--disable-sync",
              "--user-data-dir=" + scratch + "/profile" + std::to_string(++profiles)};
  if (geteuid() == 0) run.args.push_back("--no-sandbox");
  run.args.insert(run.args.end(), args.begin(), args.end());
  // The path must be absolute: in a relative one, the first part would be read as a host name.
  run.args.push_back("file://" + file);
  run.timeout_seconds = 60;
  KivoResult done = RunProgram(chromium, scratch, run);
  return {done.status, done.out, done.err};
}
