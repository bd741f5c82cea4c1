// The year transfer: every declared variable of the directory
// (store/declared_vars.h) read from and written to a year of its VAM file,
// and the lagged values advanced.
#pragma once

#include <cstdint>

class VamFile;
class Vector;

// Reads every declared variable for `year`. 0, or -1 at the first failure.
int readYear(int16_t year);
// Advances the lagged values and writes every declared variable into `year`.
int writeYear(int16_t year);
// Advances the lagged values without writing. Returns 0.
int advanceLags();
// Reads one vector's values for any year. 0 or -1.
int readVectorYear(Vector& vector, VamFile& vam, const char* name, int16_t year);
