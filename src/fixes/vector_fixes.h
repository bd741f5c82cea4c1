// Application of the vector fixes in force to a vector the model has just
// computed.
//
// Each fix on the vector's variable (its chain in the vector fix bank) that is
// in force in year t rewrites one sector or the sectors of a group. v is the
// fix's value this year (element i + 1 of the declared vector "fix"), x(t-1)
// and x(F) the variable's values in the year before and in the fix's first
// year F, g(v) = exp(0.01 v), E the fix's expression.
//
//   type       sector s                        group M (option s: each member)
//   m          v x[s]                          every member times v
//   c          v + x[s]                        rdscale to sum + v
//   n          v x(F)[s] / B                   rdscale to v sum x(F) / B (s: each v x(F) / B)
//   w, t       x(t-1)[s] g(v)                  rdscale to g(v) sum x(t-1) (s: each g(v) x(t-1))
//   e          E(t)                            rdscale to E(t)
//   f          x(t-1)[s] E(t)/E(t-1) g(v)      the same on the sum (s: on each member)
//   h          v E(t)                          rdscale to v E(t)
//   g, s       v (a level)                     rdscale to v (s: each g(v) x(t-1))
//   i          v                               rdscale to v (s: each v x(F) / B)
//   other      v                               rdscale to v (s: nothing)
//
// A dynamic index fix (n) acts from the year after F on; B is its value in F,
// and a B that is missing or near 0 ends the call. A fix that cannot be
// applied (no expression, a group not defined, a sector or member outside the
// vector, no element of "fix" for it, a value that cannot be read) is
// reported and skipped.
#pragma once

#include <cstdint>
#include <vector>

class Vector;

// Applies the fixes of x's variable for year t; b selects what is applied (0:
// every fix, b > 0 the sector fixes on sector b, -1 the group fixes). -1 when
// the vector keeps its data (a data year, or the final pass) or a dynamic
// index fix fails, -2 when fixes cannot be used (no bank, or no `fix` vector
// declared).
int applyFixes(Vector& x, int16_t t, int16_t b);

// Scales the members M of x so that they sum to T: the positive members by a
// common factor r, the others divided by it, so each keeps its sign. Returns r
// (0 when nothing changes).
float rdscale(Vector& x, const std::vector<int16_t>& members, float T);
