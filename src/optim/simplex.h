// The downhill simplex search over n parameters and its trial step.
//
// The simplex has n + 1 vertices; row i of P is vertex i and column k the
// value of parameter k, both counted from 1 (index 0 of every row and of P
// itself is unused). A lower objective is better.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

// A point or a column sum, indexed 1..n.
using SimplexPoint = std::vector<float>;
// Rows 1..n+1 of n + 1 values each (index 0 unused).
using SimplexRows = std::vector<SimplexPoint>;
// The objective at a point indexed 1..n.
using ObjectiveFunction = std::function<float(const SimplexPoint&)>;

// Simplex of n parameters with every row and value 0: P[1..n+1][1..n], y[1..n+1].
struct Simplex {
  explicit Simplex(int16_t n);
  int16_t n;
  SimplexRows P;
  SimplexPoint y;
};

// Improves the simplex in place until the relative spread of the values falls
// below `ftol` or the worst value has not improved for 10 n steps; leaves the
// lowest vertex in row 1 and its value in y[1]. Prints two heading lines and,
// before every step, a progress line on standard output (from column 1 of the
// console's row); the progress lines also go to `checkFile` when it is not null.
void simplexSearch(SimplexRows& P, SimplexPoint& y, int16_t n, float ftol,
                   const ObjectiveFunction& objective, FILE* checkFile);

// Evaluates the point that moves vertex hi through the centre of the others by
// `factor` (-1 reflects, 2 expands, 0.5 contracts) and takes it in place of
// vertex hi when it is lower. `psum` holds the column sums and follows the
// change. Returns the value at the point.
float tryPoint(SimplexRows& P, SimplexPoint& y, SimplexPoint& psum, int16_t n,
               const ObjectiveFunction& objective, int hi, float factor);
