// The scratch folder of a fuzz target whose readers take fixed file names.
#pragma once

#include <cstddef>
#include <cstdint>

// Sends standard output to /dev/null and makes a fresh folder /tmp/PREFIX_XXXXXX
// the working directory. Corpus folders must then be given as absolute paths.
void EnterScratchFolder(const char* prefix);

// Writes the fuzz input as file `name` of the working directory.
void WriteInputFile(const char* name, const uint8_t* data, size_t size);
