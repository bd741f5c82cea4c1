#include "model/seidel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "arrays/ivector.h"
#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/failure_count.h"
#include "base/run_settings.h"
#include "base/support.h"
#include "model/dot_sum.h"
#include "model/model_objects.h"

namespace {

constexpr int kSweepLimit = 26;
// A double, so that a float relative change equal to float(1e-6), which lies
// just below 1e-6, counts as below it.
constexpr double kRelativeTolerance = 0.000001;
// Seidel measures a relative change only on values larger than this.
constexpr double kRelativeFloor = 0.001;

// Rows of A as plain pointers to their first column, so the inner loops run
// over contiguous floats without a bounds check per element.
const float* const* RowPointers(const Matrix& A) {
  return A.rowTable.data();
}

int Max(int a, int b) {
  return a > b ? a : b;
}
int Min(int a, int b) {
  return a < b ? a : b;
}

// The sectors of the order.
struct Sectors {
  const int16_t* begin() const { return first; }
  const int16_t* end() const { return first + count; }
  const int16_t* first = nullptr;
  int count = 0;
};

// The sectors of the order, checked once per call against lo..hi, the sectors
// that A and the vectors all hold. A sector outside them refuses the solve
// rather than indexing out of bounds. The check is a pass without branches
// over the order; the first sector outside is looked for only when there is
// one.
bool ReadOrder(const char* solver, const IVector& order, int lo, int hi, Sectors& sectors) {
  const int16_t* elements = order.elements.get();
  const int count = elements != nullptr ? order.count : 0;
  int least = lo, most = hi;
  for (int j = 0; j < count; ++j) {
    least = Min(least, elements[j]);
    most = Max(most, elements[j]);
  }
  sectors = Sectors{elements, count};
  if (least >= lo && most <= hi) return true;
  for (int j = 0; j < count; ++j) {
    const int16_t i = elements[j];
    if (i >= lo && i <= hi) continue;
    CountFailureMessage();
    std::printf("In %s, the solution order names sector %d, outside the sectors %d to %d.\n",
                solver, i, lo, hi);
    break;
  }
  return false;
}

// The outfix codes of the sectors, read once per sweep (nothing in a sweep
// changes them). Sectors beyond those "sectors.ttl" describes are solved by
// the model.
struct Outfix {
  Outfix() : codes(OutfixCodes.data()), count(OutfixCodes.size()) {}
  bool solved(int16_t sector) const {
    return static_cast<size_t>(sector) >= count || codes[sector] == 'e';
  }
  const char* codes;
  size_t count;
};

// Work buffers of the solvers, kept between calls so that a solve of a small
// model does not spend its time in the allocator. They carry no state.
struct Scratch {
  std::vector<float> work;
  SweepVector sums;  // x or p as the sums take it
  // PSeidel's transposed copy of A, with the values of A it was made from:
  // the same matrix in the next call (the usual case from one year to the
  // next) reuses the columns already copied.
  std::vector<float> transposed;
  std::vector<char> copied;  // per column of A: already in `transposed`
  std::vector<float> source;
  int sourceRows = -1, sourceCols = -1;
};

Scratch& TheScratch() {
  static Scratch scratch;  // the program has one thread
  return scratch;
}

// True when A holds exactly the values the scratch's transposed copy was
// made from; otherwise the copy is started afresh from A.
bool KeepTransposed(Scratch& scratch, const float* const* rows, int nrows, int ncols) {
  const size_t rowBytes = static_cast<size_t>(ncols) * sizeof(float);
  if (nrows == 0 || ncols == 0) return false;  // nothing to solve or keep
  if (scratch.sourceRows == nrows && scratch.sourceCols == ncols) {
    int r = 0;
    while (r < nrows &&
           std::memcmp(rows[r], scratch.source.data() + size_t(r) * ncols, rowBytes) == 0)
      ++r;
    if (r == nrows) return true;
  }
  scratch.source.resize(static_cast<size_t>(nrows) * ncols);
  for (int r = 0; r < nrows; ++r)
    std::memcpy(scratch.source.data() + size_t(r) * ncols, rows[r], rowBytes);
  scratch.sourceRows = nrows;
  scratch.sourceCols = ncols;
  scratch.transposed.resize(static_cast<size_t>(ncols) * nrows);
  scratch.copied.assign(ncols, 0);
  return false;
}

// The largest change of a sweep and its sector, and the relative change
// measured at the largest (the one before stays where none is measured).
struct Change {
  float largest;
  int16_t sector;
  float relative;
};

// A matrix whose rows were released cannot be solved.
bool HasRows(const char* solver, const Matrix& A) {
  if (static_cast<int>(A.rowTable.size()) >= A.rows) return true;
  CountFailureMessage();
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
  Sectors sectors;
  int lo = Max(Max(Max(A.firstRow, A.firstCol), Max(xlo, dis.firstIndex)), 1);
  int hi =
      Min(Min(Min(A.lastRow, A.lastCol), Min(xhi, dis.firstIndex + dis.held() - 1)), base.rows);
  if (!ReadOrder("Seidel", order, lo, hi, sectors)) return -1;

  std::fill_n(dis.elements.get(), dis.held(), 0.0f);
  const float* const* rows = RowPointers(A);
  // work = base - im, element by element in storage order, with the message
  // of a subtraction whose operands differ in shape; work(i) is work[i - 1].
  // Where im has no element, base stands alone.
  std::vector<float>& work = scratch.work;
  const int workCount = Min(base.rows, base.held());
  work.assign(base.rows > 0 ? base.rows : 0, 0.0f);
  const int ncols = A.cols, firstRow = A.firstRow, firstCol = A.firstCol;
  float* xv = &x[A.firstCol];
  int sweeps = 0;
  float relative = 1.0f;  // no relative change measured yet
  for (;;) {
    importEquations.importfunc(x);
    if (base.firstRow != im.firstRow || base.lastRow != im.lastRow) {
      std::printf("Vector dimensions do not match in + operator.\n");
    }
    const float* given = base.elements.get();
    const int both = Min(workCount, im.held());
    for (int k = 0; k < both; ++k) work[k] = given[k] - im.elements[k];
    for (int k = both; k < workCount; ++k) work[k] = given[k];
    const float* rhs = work.data();
    const Outfix outfix;
    Change sweep{0.0f, 0, relative};
    SweepWithSums(scratch.sums, xv, ncols, [&](auto& sums) {
      // Locals, which the stores of the sums cannot be taken to change.
      Change c = sweep;
      const float* const* const rowOf = rows;
      float* const xs = xv;
      const float* const given = rhs;
      const int row0 = firstRow, col0 = firstCol;
      const Outfix codes = outfix;
      for (int16_t i : sectors) {
        const float* a = rowOf[i - row0];
        float& xi = xs[i - col0];
        const double diag = a[i - col0];
        double s = sums.Dot(given[i - 1], a);
        s -= diag * xi;
        s /= 1.0 - diag;
        if (!codes.solved(i)) {
          dis[i] = static_cast<float>(xi - s);
          s = xi;
        }
        const float change = static_cast<float>(std::fabs(s - xi));
        if (change > c.largest) {
          c.largest = change;
          c.sector = i;
          if (std::fabs(s) > kRelativeFloor) c.relative = static_cast<float>(change / std::fabs(s));
        }
        xi = static_cast<float>(s);
        sums.Set(i - col0, xi);
        TraceHook("in Seidel", i);
      }
      sweep = c;
    });
    const float largest = sweep.largest;
    const int16_t largestSector = sweep.sector;
    relative = sweep.relative;
    ++sweeps;
    if (largest < tolerance) return sweeps;
    if (relative < kRelativeTolerance) return sweeps;
    if (sweeps < kSweepLimit) continue;
    CountFailureMessage();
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
  Sectors sectors;
  if (!ReadOrder("PSeidel", order, Max(A.firstRow, A.firstCol), Min(A.lastRow, A.lastCol),
                 sectors)) {
    return -1;
  }

  // Column c of A becomes row c of the transposed copy, so that every sum
  // runs over contiguous floats. A column is copied when its sector is first
  // solved, and none when A is the matrix of the call before.
  const int nrows = A.rows, firstRow = A.firstRow, firstCol = A.firstCol;
  const float* const* rows = RowPointers(A);
  KeepTransposed(scratch, rows, nrows, A.cols);
  float* transposed = scratch.transposed.data();
  char* copied = scratch.copied.data();
  auto columnOf = [&](int16_t sector) {
    return transposed + static_cast<size_t>(sector - firstCol) * nrows;
  };
  float* pv = p.elements.get();
  const float* vv = v.elements.get();
  const int count = sectors.count;

  int sweeps = 0;
  float relative = 1.0f;  // no relative change measured yet
  for (;;) {
    Change sweep{0.0f, 0, relative};
    SweepWithSums(scratch.sums, pv, nrows, [&](auto& sums) {
      Change c = sweep;
      for (int j = count - 1; j >= 0; --j) {
        const int16_t i = sectors.first[j];
        const int r = i - firstRow;
        float* column = columnOf(i);
        if (!copied[i - firstCol]) {
          for (int k = 0; k < nrows; ++k) column[k] = rows[k][i - firstCol];
          copied[i - firstCol] = 1;
        }
        const double diag = column[r];
        double s = sums.Dot(vv[r], column);
        s -= diag * pv[r];
        s /= 1.0 - diag;
        const float change = static_cast<float>(std::fabs(s - pv[r]));
        if (change > c.largest) {
          c.largest = change;
          c.sector = i;
          c.relative = static_cast<float>(change / std::fabs(s));
        }
        pv[r] = static_cast<float>(s);
        sums.Set(r, pv[r]);
        TraceHook("PSeidel", i);
      }
      sweep = c;
    });
    const float largest = sweep.largest;
    const int16_t largestSector = sweep.sector;
    relative = sweep.relative;
    ++sweeps;
    if (largest < tolerance || relative < kRelativeTolerance) return 0;
    if (sweeps < kSweepLimit) continue;
    CountFailureMessage();
    std::printf("PSeidel does not converge in %d iterations.\nDiscrep = %7.2f in sector %d.\n",
                sweeps, largest, largestSector);
    return -1;
  }
}
