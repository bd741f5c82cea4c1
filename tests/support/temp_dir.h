// A test that works in a fresh temporary folder of its own, made the current
// directory for the test and removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/kivo_run.h"

class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    RemoveTree(dir_);
  }
  // Writes `text` into the file `name` of the current directory.
  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  std::string dir_;
};
