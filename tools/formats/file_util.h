// Whole-file reading, located error texts and all-or-nothing file writing for
// the data tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// "FILE:LINE:COLUMN: MESSAGE", the form of every input error of the data tool.
std::string Located(std::string_view file, int line, int column, std::string_view message);

// Calls each(lineNumber, line) for every line of `text`, numbered from 1,
// without its "\n" or "\r\n"; stops at the first call that returns false,
// and returns whether none did.
template <typename Each>
bool ForEachTextLine(std::string_view text, Each each) {
  int lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!each(++lineNumber, line)) return false;
  }
  return true;
}

// Reads a whole file. On failure sets *err ("cannot open FILE") and returns false.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* err);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* err);

bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);

// Whether a command may write its output to `path`: the file is not there, is
// empty, or `earlier` accepts it, from its first kOutputHead bytes and its
// size, as an earlier output of the same kind.
// Anything else (a store, a configuration, a text of the user's) is kept: *err
// then reads "PATH is there and is not WHAT; it is left as it is: give a new
// file to OPTION".
inline constexpr size_t kOutputHead = 65536;
bool MayReplaceOutput(
    const std::string& path,
    const std::function<bool(const std::vector<uint8_t>& head, uint64_t size)>& earlier,
    std::string_view what, std::string_view option, std::string* err);
// As above, for an output that always begins with `start`.
bool MayReplaceOutput(const std::string& path, std::string_view start, std::string_view what,
                      std::string_view option, std::string* err);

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
  // A file whose bytes `write` puts into the stream (through StoreWrite), for
  // outputs too large to hold twice; it must stay valid until Commit.
  void Add(std::string path, std::function<bool(FILE* out)> write);
  bool Commit(std::string* err);

 private:
  struct File {
    std::string path;
    std::string temp;
    std::vector<uint8_t> bytes;
    std::function<bool(FILE*)> write;
  };
  void RemoveTemps();
  std::vector<File> files_;
};

// This program's own path, from /proc; "" when it cannot be read.
std::string OwnPath();

// The kivo program beside this one, or in the folder above it (as in the
// build folder, where kivo-data lies in tools/); "" when there is none.
std::string KivoBesideUs();

// `path` made absolute against the working folder.
std::string AbsolutePath(const std::string& path);

// The path with symbolic links resolved; made absolute when it does not exist.
std::string FullPath(const std::string& path);
