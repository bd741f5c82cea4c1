// Application of the vector fixes in force to a vector the model has just
// computed.
#pragma once

#include <cstdint>

class Vector;

// Status of the vector fix bank: 1 when open, -1 when no bank is open.
extern int16_t vectorFixBankStatus;

// Applies the fixes of x's variable for year t; b selects what is applied (0:
// every fix). -1 when the vector keeps its data (a data year, or the final
// pass), -2 when fixes cannot be used (no bank, or no `fix` vector declared).
int applyFixes(Vector& x, int16_t t, int16_t b);
