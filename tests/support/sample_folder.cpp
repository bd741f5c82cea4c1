/*
 * Builds a run folder from the examples: the text inputs are copied first, then kivo-data runs
 * once per step, and the first step with a nonzero status stops the work. SampleFolderTest does
 * this in a new temporary folder for each test.
 */
#include "support/sample_folder.h"

#include <vector>

#include "support/data_tool_run.h"
#include "support/kivo_run.h"

bool MakeSampleFolder(const std::string& dir, std::string* err) {
  const std::string src = std::string(KIVO_SOURCE_DIR) + "/examples/";
  for (const char* f : {"kivo.cfg", "sectors.ttl", "lastdata", "triang.iv", "PCESpread.dat",
                        "pce.eqn", "import.eqn", "heart.dim", "heart.dat"})
    WriteFile(dir, f, ReadFileText(src + f));
  // Order matters: the fixbank step names hist.vam, which the vam step creates in `dir`.
  const std::vector<std::vector<std::string>> steps = {
      {"vam", "create", "hist.vam", src + "layout.txt", src + "coefficients.csv",
       src + "history.csv"},
      {"bank", "create", "hist", "--base-year", "2010", "--periods", "26", src + "macro.csv"},
      {"fixbank", "create", "fixes", "hist.vam"},
      {"groups", "compile", src + "groups.txt", "--sectors", "8"}};
  for (const auto& step : steps) {
    DataToolResult r = RunDataTool(dir, step);
    if (r.status != 0) {
      *err = step[0] + " " + step[1] + ": " + r.err;
      return false;
    }
  }
  return true;
}

void SampleFolderTest::SetUp() {
  dir_ = MakeTempDir();
  std::string err;
  // A fatal failure here skips the test body, but TearDown still runs and removes the folder.
  ASSERT_TRUE(MakeSampleFolder(dir_, &err)) << err;
}

void SampleFolderTest::TearDown() {
  RemoveTree(dir_);
}

std::string SampleFolderTest::File(const std::string& name) const {
  return ReadFileText(dir_ + "/" + name);
}
