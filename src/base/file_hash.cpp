/*
 * Computes digests as lower-case hex by either of two hashes behind one interface. HashFile reads
 * a file in chunks and feeds them to a FileHasher, which passes each to the hash chosen at
 * construction. HexDigest then closes the sum, so it comes after the last Update.
 */
#include "base/file_hash.h"

#include <cstdio>
#include <vector>

#include <xxhash.h>
#if defined(__x86_64__)
// The library's run-time choice of the widest vector unit (SSE2, AVX2, AVX-512).
#include <xxh_x86dispatch.h>
#endif

#include "base/sha256.h"

struct FileHasher::State {
  explicit State(FileHashKind k) : kind(k) {
    if (kind == FileHashKind::kXxh128) {
      xxh = XXH3_createState();
      if (xxh != nullptr) XXH3_128bits_reset(xxh);
    }
  }
  // XXH3_freeState accepts null, which is what xxh holds for SHA-256 or after a failed allocation.
  ~State() { XXH3_freeState(xxh); }
  FileHashKind kind;
  Sha256 sha;
  XXH3_state_t* xxh = nullptr;  // the library's state, 64-byte aligned
};

const char* FileHashName(FileHashKind kind) {
  return kind == FileHashKind::kSha256 ? "sha256" : "xxh128";
}

bool FileHashNamed(const std::string& name, FileHashKind* kind) {
  for (FileHashKind k : {FileHashKind::kSha256, FileHashKind::kXxh128}) {
    if (name == FileHashName(k)) {
      *kind = k;
      // Set only on a match; for an unknown name the caller's value stays as it was.
      return true;
    }
  }
  return false;
}

FileHasher::FileHasher(FileHashKind kind) : state_(new State(kind)) {}

// Defined here because unique_ptr can delete a State only where that type is complete.
FileHasher::~FileHasher() = default;

void FileHasher::Update(const void* data, size_t size) {
  if (state_->kind == FileHashKind::kSha256) {
    state_->sha.Update(data, size);
  } else if (state_->xxh != nullptr) {
    XXH3_128bits_update(state_->xxh, data, size);
  }
}

std::string FileHasher::HexDigest() {
  if (state_->kind == FileHashKind::kSha256) return state_->sha.HexDigest();
  // Without a state (no memory for it) no digest can match a recorded one.
  if (state_->xxh == nullptr) return "";
  // The canonical form is big-endian, as xxh128sum prints it.
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : canonical.digest) {
    // High half first: byte 0x3a gives "3a".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool HashFile(const std::string& path, FileHashKind kind, std::string* hex, uint64_t* size) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  FileHasher hasher(kind);
  std::vector<unsigned char> chunk(1 << 20);
  size_t got;
  uint64_t total = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    hasher.Update(chunk.data(), got);
    total += got;
  }
  // fread returns 0 both at the end of the file and on a read error; ferror tells them apart, so a
  // partly read file leaves the caller's outputs untouched.
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  if (!ok) return false;
  *hex = hasher.HexDigest();
  *size = total;
  return true;
}
