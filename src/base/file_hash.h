// The hashes a run record keeps of its files, by name: "xxh128" (XXH3, 128
// bits, from libxxhash; what runs write now, the digest `xxh128sum` prints)
// and "sha256" (what records of earlier versions hold). Both tell whether a
// file is the one a run found or left; neither is meant to resist forgery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class FileHashKind { kSha256, kXxh128 };

// The hash runs record.
inline constexpr FileHashKind kRunRecordHash = FileHashKind::kXxh128;

// "sha256" or "xxh128".
const char* FileHashName(FileHashKind kind);
// The kind of a name FileHashName gives; false for any other text.
bool FileHashNamed(const std::string& name, FileHashKind* kind);

// The digest of bytes given in pieces, by one kind of hash.
class FileHasher {
 public:
  explicit FileHasher(FileHashKind kind);
  ~FileHasher();
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;
  void Update(const void* data, size_t size);
  // The digest as lower-case hex digits (64 for sha256, 32 for xxh128); the
  // object is spent afterwards.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The hex digest of the file's contents and its size; false when it cannot be read.
bool HashFile(const std::string& path, FileHashKind kind, std::string* hex, uint64_t* size);
