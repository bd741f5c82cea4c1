// The scratch folder of a fuzz target whose readers take fixed file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Sends standard output to /dev/null and makes a fresh folder /tmp/PREFIX_XXXXXX
// the working directory. Corpus folders must then be given as absolute paths.
void EnterScratchFolder(const char* prefix);

// Writes the fuzz input as file `name` of the working directory.
void WriteInputFile(const char* name, const uint8_t* data, size_t size);

// Writes the fuzz input as a bank's two files of the working directory: 2
// bytes (little-endian) give the length L of BASE.ind, L bytes of it follow,
// and the rest is BASE.bnk. False (nothing written) for fewer than 2 bytes.
bool WriteBankInputFiles(const char* base, const uint8_t* data, size_t size);

// The part lengths' mark of a file left absent.
inline constexpr uint32_t kAbsentPart = 0xffffffff;

// Writes the fuzz input as the files `names` of the working directory (a
// name may hold one folder, made as needed): every part but the last starts
// with its length in 4 bytes (little-endian), cut to what is left; the last
// part is the rest. A length of kAbsentPart, or an input ending before a
// part, leaves that file absent (removed).
void WriteInputParts(const uint8_t* data, size_t size, const std::vector<std::string>& names);
