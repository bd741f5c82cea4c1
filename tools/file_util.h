// Whole-file reading, located error texts and all-or-nothing file writing for
// the data tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "FILE:LINE:COLUMN: MESSAGE", the form of every input error of the data tool.
std::string Located(std::string_view file, int line, int column, std::string_view message);

// Reads a whole file. On failure sets *err ("cannot open FILE") and returns false.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* err);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* err);

bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);

// Files to be written together: each is written under a temporary name next to
// its target and renamed into place only when every one of them has been
// written completely, so a failure leaves the targets as they were.
class PendingFiles {
 public:
  PendingFiles() = default;
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;
  ~PendingFiles();

  void Add(std::string path, std::vector<uint8_t> bytes);
  bool Commit(std::string* err);

 private:
  struct File {
    std::string path;
    std::string temp;
    std::vector<uint8_t> bytes;
  };
  void RemoveTemps();
  std::vector<File> files_;
};
