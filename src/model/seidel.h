// Gauss-Seidel solvers of the model's two linear systems, sweeping the sectors
// in a fixed order (the triangular order).
//
//   Seidel:  x(i) = sum_k A(i,k) x(k) + base(i) - im(i)     outputs
//   PSeidel: p(i) = sum_k A(k,i) p(k) + v(i)                prices
//
// The diagonal term is moved to the left: s = (rhs - A(i,i) x(i)) / (1 - A(i,i)).
// Sums are accumulated in double, in partial sums (model/dot_sum.h), and stored
// back as floats. A solve stops when the largest change of a sweep is below the
// caller's tolerance or the relative change below 1e-6, and fails after 26
// sweeps.
#pragma once

#include <cstdint>

class Matrix;
class Vector;
class IVector;

// Solves outputs in place; imports are recomputed from x by the import
// equations at the start of every sweep. Sectors whose outfix code is not 'e'
// keep their output and get dis(i) = given - computed. Returns the number of
// sweeps, or -1 (with a message) when the vectors or the order do not fit A or
// the solve does not converge.
int Seidel(Matrix& A, Vector& x, Vector& base, Vector& dis, IVector& order, float tolerance);

// Solves prices in place, visiting the order backwards. 0, or -1 as Seidel.
int PSeidel(Matrix& A, Vector& p, Vector& v, IVector& order, float tolerance);
