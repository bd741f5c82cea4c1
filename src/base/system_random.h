// The system generator, shared by the random draws and the expression
// language's rand: linear congruential, state = state * 22695477 + 1 (mod 2^32),
// value = bits 16..30 of the new state (0..32767); state 1 at program start.
#pragma once

#include <cstdint>

// The system generator's state becomes `s`.
void seedSystem(uint32_t s);
// Next system value, 0..32767.
int nextSystem();
