#include "model/seidel.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "arrays/ivector.h"
#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "driver/run_config.h"
#include "driver/support.h"
#include "model/model_objects.h"

namespace {

constexpr int kSweepLimit = 26;
constexpr float kRelativeTolerance = 0.000001f;
// Seidel measures a relative change only on values larger than this.
constexpr double kRelativeFloor = 0.001;

// Rows of A as plain pointers to their first column, so the inner loops run
// over contiguous floats without a bounds check per element.
std::vector<const float*> RowPointers(Matrix& A) {
  std::vector<const float*> rows;
  rows.reserve(A.rows);
  for (int16_t r = A.firstRow; r <= A.lastRow; ++r) rows.push_back(&A[r][A.firstCol]);
  return rows;
}

int Max(int a, int b) {
  return a > b ? a : b;
}
int Min(int a, int b) {
  return a < b ? a : b;
}

// The sectors of the order, checked once per call against lo..hi, the sectors
// that A and the vectors all hold. A sector outside them refuses the solve
// rather than indexing out of bounds.
bool ReadOrder(const char* solver, IVector& order, int lo, int hi,
               std::vector<int16_t>& sectors) {
  sectors.clear();
  for (int16_t j = order.firstIndex; j < order.firstIndex + order.count; ++j) {
    int16_t i = order[j];
    if (i < lo || i > hi) {
      std::printf("In %s, the solution order names sector %d, outside the sectors %d to %d.\n",
                  solver, i, lo, hi);
      return false;
    }
    sectors.push_back(i);
  }
  return true;
}

// Sum of row[k] * x[k] over n elements, in double, first to last.
inline double Dot(const float* row, const float* x, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += static_cast<double>(row[k]) * static_cast<double>(x[k]);
  return s;
}

// Sectors beyond those "sectors.ttl" describes are solved by the model.
char OutfixOf(int16_t sector) {
  return static_cast<size_t>(sector) < OutfixCodes.size() ? OutfixCodes[sector] : 'e';
}

// Transposes the rows x cols matrix given by row pointers into `t`
// (cols x rows, contiguous), in tiles so both sides stay in cache.
void Transpose(const std::vector<const float*>& rows, int nrows, int ncols,
               std::vector<float>& t) {
  constexpr int kTile = 32;
  t.resize(static_cast<size_t>(nrows) * ncols);
  for (int r0 = 0; r0 < nrows; r0 += kTile) {
    int r1 = r0 + kTile < nrows ? r0 + kTile : nrows;
    for (int c0 = 0; c0 < ncols; c0 += kTile) {
      int c1 = c0 + kTile < ncols ? c0 + kTile : ncols;
      for (int r = r0; r < r1; ++r) {
        const float* row = rows[r];
        for (int c = c0; c < c1; ++c) t[static_cast<size_t>(c) * nrows + r] = row[c];
      }
    }
  }
}

}  // namespace

int Seidel(Matrix& A, Vector& x, Vector& base, Vector& dis, IVector& order, float tolerance) {
  Vector work(base.rows, 1, 'n', 1, 1);
  if (x.rows < A.rows) {
    std::printf("In Seidel, the solution vector is not large enough.\n");
    return -1;
  }
  // x is indexed by A's columns; every sector must be a row and column of A
  // and an element of x, dis and work (which counts from 1).
  const int xlo = x.firstIndex, xhi = x.firstIndex + x.count - 1;
  if (A.firstCol < xlo || A.lastCol > xhi) {
    std::printf("In Seidel, the solution vector does not cover the columns %d to %d.\n",
                A.firstCol, A.lastCol);
    return -1;
  }
  int lo = Max(Max(Max(A.firstRow, A.firstCol), Max(xlo, dis.firstIndex)), 1);
  int hi = Min(Min(Min(A.lastRow, A.lastCol), Min(xhi, dis.firstIndex + dis.count - 1)),
               work.count);
  std::vector<int16_t> sectors;
  if (!ReadOrder("Seidel", order, lo, hi, sectors)) return -1;

  dis.fill(0.0f);
  std::vector<const float*> rows = RowPointers(A);
  const int ncols = A.cols;
  int sweeps = 0;
  float relative = 1.0f;  // no relative change measured yet
  for (;;) {
    importEquations.importfunc(x);
    work = base - im;
    float largest = 0.0f;
    int16_t largestSector = 0;
    float* xv = &x[A.firstCol];
    for (int16_t i : sectors) {
      const float* a = rows[i - A.firstRow];
      float& xi = x[i];
      double diag = a[i - A.firstCol];
      double s = work[i] + Dot(a, xv, ncols);
      s -= diag * xi;
      s /= 1.0 - diag;
      if (OutfixOf(i) != 'e') {
        dis[i] = static_cast<float>(xi - s);
        s = xi;
      }
      float change = static_cast<float>(std::fabs(s - xi));
      if (change > largest) {
        largest = change;
        largestSector = i;
        if (std::fabs(s) > kRelativeFloor) relative = static_cast<float>(change / std::fabs(s));
      }
      xi = static_cast<float>(s);
      TraceHook("in Seidel", i);
    }
    ++sweeps;
    if (largest < tolerance) return sweeps;
    if (relative < kRelativeTolerance) return sweeps;
    if (sweeps < kSweepLimit) continue;
    std::printf("No convergence in %d iterations. Discrep = %7.2f in sector %d.\n", sweeps,
                largest, largestSector);
    return -1;
  }
}

int PSeidel(Matrix& A, Vector& p, Vector& v, IVector& order, float tolerance) {
  TraceHook("before PSeidel", 0);
  if (p.count < A.cols) {
    std::printf("In PSeidel, the solution vector is not large enough.\n");
    return -1;
  }
  // Prices and value added are addressed by position: sector i at i - A.firstRow.
  if (p.count < A.rows || v.count < A.rows) {
    std::printf("In PSeidel, the price or value-added vector is shorter than the %d rows.\n",
                A.rows);
    return -1;
  }
  std::vector<int16_t> sectors;
  if (!ReadOrder("PSeidel", order, Max(A.firstRow, A.firstCol), Min(A.lastRow, A.lastCol),
                 sectors)) {
    return -1;
  }

  // Columns of A become contiguous rows of the transposed copy.
  static thread_local std::vector<float> transposed;
  const int nrows = A.rows;
  Transpose(RowPointers(A), nrows, A.cols, transposed);
  float* pv = &p[p.firstIndex];
  const float* vv = &v[v.firstIndex];

  int sweeps = 0;
  float relative = 1.0f;  // no relative change measured yet
  for (;;) {
    float largest = 0.0f;
    int16_t largestSector = 0;
    for (auto it = sectors.rbegin(); it != sectors.rend(); ++it) {
      int16_t i = *it;
      int r = i - A.firstRow;
      const float* column = &transposed[static_cast<size_t>(i - A.firstCol) * nrows];
      double diag = column[r];
      double s = vv[r] + Dot(column, pv, nrows);
      s -= diag * pv[r];
      s /= 1.0 - diag;
      float change = static_cast<float>(std::fabs(s - pv[r]));
      if (change > largest) {
        largest = change;
        largestSector = i;
        relative = static_cast<float>(change / std::fabs(s));
      }
      pv[r] = static_cast<float>(s);
      TraceHook("PSeidel", i);
    }
    ++sweeps;
    if (largest < tolerance || relative < kRelativeTolerance) return 0;
    if (sweeps < kSweepLimit) continue;
    std::printf("PSeidel does not converge in %d iterations.\nDiscrep = %7.2f in sector %d.\n",
                sweeps, largest, largestSector);
    return -1;
  }
}
