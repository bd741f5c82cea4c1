// Random draws for stochastic simulation.
//
// Three generators, each feeding the next:
//   nextSystem    the system generator (base/system_random.h)
//   RAN0          uniform deviates in [0, 1): system values through a shuffle
//                 table of 97 slots, set up on the first call from seed 0
//                 (from the run's seed after SeedRandomDraws).
//   normalDeviate standard normal deviates in pairs by the polar method.
// The states are program-wide and never reset during a run, so every run
// draws the same sequence, and the built-in rand continues the system sequence
// after the draws of the stochastic set-up.
#pragma once

#include <cstdint>

#include "base/offset_arrays.h"
#include "base/system_random.h"

// Next uniform deviate in [0, 1).
float RAN0();

// Next standard normal deviate. The second of each pair is kept and returned
// by the next call.
float normalDeviate();

// The polar method's acceptance test: sets *r = x² + y² and tells whether the
// pair lies inside the unit circle. The centre itself is refused: it would
// give an infinite pair.
bool AcceptPolarPair(float x, float y, float* r);

// Adds M z to the n coefficients b[0..n-1] of one equation, z being n fresh
// normal deviates; M is indexed 0..n-1 by 0..n-1. Ends the program with exit
// status 9 when there is no memory for z.
void drawCoefficients(float* b, int16_t n, const RealMatrix& M);

// Starts the system generator from state `s` and makes RAN0's first set-up
// seed it with `s` instead of 0, so that a run's draws follow from its seed
// (kivo --seed S). Without a call every run draws the same sequence.
void SeedRandomDraws(uint32_t s);

// Puts every generator back to its state at program start.
void ResetRandomDraws();
