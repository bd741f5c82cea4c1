/*
 * Compares a freshly built seed with its committed file and, when KIVO_WRITE_SEEDS is set, also
 * writes it to that folder.
 */
#include "support/seed_corpus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, so a missing seed shows up as a
  // difference.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  // A folder not yet created cannot be resolved; its path is then compared as given.
  if (real == nullptr) return path;
  std::string result = real;
  std::free(real);
  return result;
}

}  // namespace

void ExpectSeed(const std::string& corpus, const std::string& name,
                const std::vector<uint8_t>& seed) {
  SCOPED_TRACE(corpus + "/" + name);
  const std::string committed = std::string(KIVO_SOURCE_DIR) + "/fuzz/corpus";
  // EXPECT rather than ASSERT, so that a differing seed still gets written below.
  EXPECT_EQ(FileBytes(committed + "/" + corpus + "/" + name), seed)
      << "the committed seed differs from the writers' output; KIVO_WRITE_SEEDS=DIR writes "
         "the new seeds to DIR";
  const char* out = std::getenv("KIVO_WRITE_SEEDS");
  if (out == nullptr || *out == '\0') return;
  // Resolved paths are compared, so a symbolic link or relative spelling of the corpus is
  // recognised; the failure returns before anything is written.
  ASSERT_NE(RealPath(out), RealPath(committed))
      << "KIVO_WRITE_SEEDS names the committed corpus; give a scratch folder";
  std::string dir = std::string(out) + "/" + corpus;
  // Results are ignored because the folders may exist from an earlier seed; a real failure shows
  // in the file check below.
  mkdir(out, 0755);
  mkdir(dir.c_str(), 0755);
  std::ofstream file(dir + "/" + name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  EXPECT_TRUE(file.good()) << "cannot write " << dir << "/" << name;
}
