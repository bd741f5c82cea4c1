// The numerical yardstick of `kivo CONFIG --verify`: after each year's
// solution, the same year's output and price systems are solved by a dense LU
// factorisation (in double precision) and the largest relative differences
// from the Gauss-Seidel solution are printed. Nothing of the run is changed.
//
// The output system is (I - A) x = fd - im with the imports the solver ended
// with; a sector whose outfix code is not 'e' keeps its output (x(i) = out(i)).
// The price system is (I - A') p = vac. The LU comes from Eigen when the build
// found it; without it DenseLuAvailable() is false.
#pragma once

#include <cstdint>
#include <vector>

class Matrix;
class Vector;

bool DenseLuAvailable();

struct DenseSolution {
  std::vector<double> outputs;  // by sector, from the first
  std::vector<double> prices;
};

// Solves both systems for the n = A.rows sectors; false (nothing set) without
// a dense LU, for a matrix that is not square, or vectors shorter than A.
bool DenseSolve(const Matrix& A, const Vector& fd, const Vector& im, const Vector& vac,
                const Vector& out, DenseSolution* solution);

// max over i of |found(i) - exact(i)| / |exact(i)|, with |exact(i)| raised to
// 1e-6 of the largest |exact| (some ten times the precision of 32-bit values) so
// that a sector of nearly 0 does not dominate.
double LargestRelativeDifference(const std::vector<double>& exact, const Vector& found);

// The line of the current year for the model's AM, fd, im, vac, out and
// prices: "Verify 2010: dense LU against the solution: outputs 1.2e-07, prices
// 3.0e-08\n" on standard output.
void VerifyYear(int16_t year);
