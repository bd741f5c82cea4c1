#include "model/seidel.h"

#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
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
void RowPointers(Matrix& A, std::vector<const float*>& rows) {
  rows.resize(A.rowTable.size());
  for (size_t r = 0; r < rows.size(); ++r) rows[r] = A.rowTable[r];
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
bool ReadOrder(const char* solver, IVector& order, int lo, int hi, std::vector<int16_t>& sectors) {
  sectors.clear();
  const int16_t* elements = order.elements.get();
  const int count = elements != nullptr ? order.count : 0;
  for (int j = 0; j < count; ++j) {
    const int16_t i = elements[j];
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

// Transposes the nrows x ncols matrix given by row pointers into `t`
// (ncols x nrows, contiguous), in tiles so that both sides stay in cache.
void Transpose(const std::vector<const float*>& rows, int nrows, int ncols, std::vector<float>& t) {
  constexpr int kTile = 16;
  t.resize(static_cast<size_t>(nrows) * ncols);
  float* out = t.data();
  for (int r0 = 0; r0 < nrows; r0 += kTile) {
    const int r1 = Min(r0 + kTile, nrows);
    for (int c0 = 0; c0 < ncols; c0 += kTile) {
      const int c1 = Min(c0 + kTile, ncols);
      int r = r0;
#if defined(__SSE2__)
      // Four rows at a time, four columns per step, through registers.
      for (; r + 4 <= r1; r += 4) {
        const float *a0 = rows[r], *a1 = rows[r + 1], *a2 = rows[r + 2], *a3 = rows[r + 3];
        int c = c0;
        for (; c + 4 <= c1; c += 4) {
          __m128 v0 = _mm_loadu_ps(a0 + c), v1 = _mm_loadu_ps(a1 + c);
          __m128 v2 = _mm_loadu_ps(a2 + c), v3 = _mm_loadu_ps(a3 + c);
          _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
          _mm_storeu_ps(out + static_cast<size_t>(c) * nrows + r, v0);
          _mm_storeu_ps(out + static_cast<size_t>(c + 1) * nrows + r, v1);
          _mm_storeu_ps(out + static_cast<size_t>(c + 2) * nrows + r, v2);
          _mm_storeu_ps(out + static_cast<size_t>(c + 3) * nrows + r, v3);
        }
        for (; c < c1; ++c) {
          float* col = out + static_cast<size_t>(c) * nrows + r;
          col[0] = a0[c];
          col[1] = a1[c];
          col[2] = a2[c];
          col[3] = a3[c];
        }
      }
#endif
      for (; r < r1; ++r) {
        const float* row = rows[r];
        for (int c = c0; c < c1; ++c) out[static_cast<size_t>(c) * nrows + r] = row[c];
      }
    }
  }
}

// Work buffers of the solvers, kept between calls so that a solve of a small
// model does not spend its time in the allocator. They carry no state.
struct Scratch {
  std::vector<const float*> rows;
  std::vector<int16_t> sectors;
  std::vector<float> work;
  std::vector<float> transposed;
};

Scratch& TheScratch() {
  static Scratch scratch;  // the program has one thread
  return scratch;
}

// A matrix whose rows were released cannot be solved.
bool HasRows(const char* solver, const Matrix& A) {
  if (static_cast<int>(A.rowTable.size()) >= A.rows) return true;
  std::printf("In %s, the matrix holds no values.\n", solver);
  return false;
}

}  // namespace

int Seidel(Matrix& A, Vector& x, Vector& base, Vector& dis, IVector& order, float tolerance) {
  if (x.rows < A.rows) {
    std::printf("In Seidel, the solution vector is not large enough.\n");
    return -1;
  }
  // x is indexed by A's columns; every sector must be a row and column of A
  // and an element of x, dis and the work vector (base.rows elements from 1).
  const int xlo = x.firstIndex, xhi = x.firstIndex + x.held() - 1;
  if (A.firstCol < xlo || A.lastCol > xhi) {
    std::printf("In Seidel, the solution vector does not cover the columns %d to %d.\n", A.firstCol,
                A.lastCol);
    return -1;
  }
  if (!HasRows("Seidel", A)) return -1;
  Scratch& scratch = TheScratch();
  std::vector<int16_t>& sectors = scratch.sectors;
  int lo = Max(Max(Max(A.firstRow, A.firstCol), Max(xlo, dis.firstIndex)), 1);
  int hi =
      Min(Min(Min(A.lastRow, A.lastCol), Min(xhi, dis.firstIndex + dis.held() - 1)), base.rows);
  if (!ReadOrder("Seidel", order, lo, hi, sectors)) return -1;

  dis.fill(0.0f);
  std::vector<const float*>& rows = scratch.rows;
  RowPointers(A, rows);
  // work = base - im, element by element in storage order, with the message
  // of a subtraction whose operands differ in shape; work(i) is work[i - 1].
  // Where im has no element, base stands alone.
  std::vector<float>& work = scratch.work;
  const int workCount = Min(base.rows, base.held());
  work.assign(base.rows > 0 ? base.rows : 0, 0.0f);
  const int ncols = A.cols;
  int sweeps = 0;
  float relative = 1.0f;  // no relative change measured yet
  for (;;) {
    importEquations.importfunc(x);
    if (base.firstRow != im.firstRow || base.lastRow != im.lastRow) {
      std::printf("Vector dimensions do not match in + operator.\n");
    }
    const int imCount = im.held();
    for (int k = 0; k < workCount; ++k) {
      work[k] = k < imCount ? base.elements[k] - im.elements[k] : base.elements[k];
    }
    float largest = 0.0f;
    int16_t largestSector = 0;
    float* xv = &x[A.firstCol];
    for (int16_t i : sectors) {
      const float* a = rows[i - A.firstRow];
      float& xi = xv[i - A.firstCol];
      const double diag = a[i - A.firstCol];
      double s = work[i - 1] + Dot(a, xv, ncols);
      s -= diag * xi;
      s /= 1.0 - diag;
      if (OutfixOf(i) != 'e') {
        dis[i] = static_cast<float>(xi - s);
        s = xi;
      }
      const float change = static_cast<float>(std::fabs(s - xi));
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
    std::printf("No convergence in %d iterations. Discrep = %7.2f in sector %d.\n", sweeps, largest,
                largestSector);
    return -1;
  }
}

int PSeidel(Matrix& A, Vector& p, Vector& v, IVector& order, float tolerance) {
  TraceHook("before PSeidel", 0);
  if (p.held() < A.cols) {
    std::printf("In PSeidel, the solution vector is not large enough.\n");
    return -1;
  }
  // Prices and value added are addressed by position: sector i at i - A.firstRow.
  if (p.held() < A.rows || v.held() < A.rows) {
    std::printf("In PSeidel, the price or value-added vector is shorter than the %d rows.\n",
                A.rows);
    return -1;
  }
  if (!HasRows("PSeidel", A)) return -1;
  Scratch& scratch = TheScratch();
  std::vector<int16_t>& sectors = scratch.sectors;
  if (!ReadOrder("PSeidel", order, Max(A.firstRow, A.firstCol), Min(A.lastRow, A.lastCol),
                 sectors)) {
    return -1;
  }

  // Columns of A become contiguous rows of the transposed copy.
  const int nrows = A.rows;
  RowPointers(A, scratch.rows);
  Transpose(scratch.rows, nrows, A.cols, scratch.transposed);
  const float* transposed = scratch.transposed.data();
  float* pv = p.elements.get();
  const float* vv = v.elements.get();

  int sweeps = 0;
  float relative = 1.0f;  // no relative change measured yet
  for (;;) {
    float largest = 0.0f;
    int16_t largestSector = 0;
    for (auto it = sectors.rbegin(); it != sectors.rend(); ++it) {
      const int16_t i = *it;
      const int r = i - A.firstRow;
      const float* column = transposed + static_cast<size_t>(i - A.firstCol) * nrows;
      const double diag = column[r];
      double s = vv[r] + Dot(column, pv, nrows);
      s -= diag * pv[r];
      s /= 1.0 - diag;
      const float change = static_cast<float>(std::fabs(s - pv[r]));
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
