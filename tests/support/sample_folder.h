// The sample model of examples/ made into a run folder as `make run` makes it:
// the text inputs copied, the stores made by kivo-data.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Fills `dir` with the sample's run files; false with the failing step in *err.
bool MakeSampleFolder(const std::string& dir, std::string* err);

// A test in a fresh sample folder of its own, removed after it.
class SampleFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The whole contents of the folder's file `name`.
  std::string File(const std::string& name) const;
  std::string dir_;
};
