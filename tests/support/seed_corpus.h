// The committed seed corpora of the fuzz targets are the writers' output.
// ExpectSeed compares a seed built by the writers with the committed file
// fuzz/corpus/<corpus>/<name>. With KIVO_WRITE_SEEDS=DIR set, every seed is
// also written to DIR/<corpus>/<name>, for copying into the corpus by hand;
// the committed corpus itself is never written by a test, so the comparison
// stays one between the writers and the committed bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void ExpectSeed(const std::string& corpus, const std::string& name,
                const std::vector<uint8_t>& seed);

inline std::vector<uint8_t> SeedText(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}
