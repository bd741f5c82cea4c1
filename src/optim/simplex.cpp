/*
 * Minimises a function of n parameters by moving a simplex one step per loop pass. simplexSearch
 * ranks the vertices, tests for the end, then replaces the worst vertex through tryPoint, or calls
 * Shrink when no trial helps. All of them share psum, the column sums, which must match P whenever
 * tryPoint is entered.
 */
#include "optim/simplex.h"

#include <cmath>
#include <utility>

#include "base/console.h"

namespace {

constexpr float kReflect = -1.0f;
constexpr float kExpand = 2.0f;
constexpr float kContract = 0.5f;
constexpr float kShrink = 0.5f;
// Steps without a better worst vertex, per parameter, before the search gives up.
constexpr int kStallPerParameter = 10;

// Column sums of the simplex into psum[1..n].
void SumColumns(const SimplexRows& P, int16_t n, SimplexPoint& psum) {
  for (int k = 1; k <= n; ++k) {
    float sum = 0.0f;
    for (int i = 1; i <= n + 1; ++i) sum += P[i][k];
    psum[k] = sum;
  }
}

// One progress line, from column 1 of the console's row; also into the check file.
void ProgressLine(FILE* checkFile, const char* label, float best, float worst, float rtol,
                  float ftol) {
  // Buffered text is flushed first, because until then the cursor position does not reflect it.
  Console& console = TheConsole();
  if (console.IsTerminal()) {
    std::fflush(stdout);
    int row = 1, col = 1;
    console.CursorPosition(&row, &col);
    console.MoveCursor(row, 1);
  }
  const char* format = "%12.10s %12.7f %12.7f %12.7f %12.7f\n";
  std::printf(format, label, best, worst, rtol, ftol);
  if (checkFile != nullptr) std::fprintf(checkFile, format, label, best, worst, rtol, ftol);
}

// Moves every vertex but lo halfway towards it and evaluates it again; vertex
// lo and its value stay. A halving that no longer moves a value in 32 bits
// takes lo's value, so the simplex still closes.
void Shrink(SimplexRows& P, SimplexPoint& y, SimplexPoint& psum, int16_t n,
            const ObjectiveFunction& objective, int lo) {
  for (int i = 1; i <= n + 1; ++i) {
    if (i == lo) continue;
    for (int k = 1; k <= n; ++k) {
      // Between neighbouring floats the midpoint can round back to the old value; taking lo's
      // value then keeps the vertex from standing still for good.
      double exact = (static_cast<double>(P[i][k]) + P[lo][k]) * kShrink;
      float m = static_cast<float>(exact);
      if (exact != P[i][k] && m == P[i][k]) m = P[lo][k];
      P[i][k] = m;
      // psum serves here as the trial point passed to the objective, so the column sums must be
      // rebuilt after the loop.
      psum[k] = m;
    }
    y[i] = objective(psum);
  }
  SumColumns(P, n, psum);
}

}  // namespace

Simplex::Simplex(int16_t size)
    : n(size),
      P(static_cast<size_t>(size) + 2, SimplexPoint(static_cast<size_t>(size) + 1, 0.0f)),
      y(static_cast<size_t>(size) + 2, 0.0f) {}

float tryPoint(SimplexRows& P, SimplexPoint& y, SimplexPoint& psum, int16_t n,
               const ObjectiveFunction& objective, int hi, float factor) {
  // The sums include vertex hi, and b takes it out again. With n = 2, column values 1, 3 and 5
  // (hi) and factor -1, a = 1 and b = 2 give 9 - 10 = -1, which is 5 mirrored in the centre 2.
  const float a = (1.0f - factor) / n;
  const float b = a - factor;
  SimplexPoint q(static_cast<size_t>(n) + 1, 0.0f);
  for (int k = 1; k <= n; ++k) q[k] = psum[k] * a - P[hi][k] * b;
  float v = objective(q);
  if (v < y[hi]) {
    y[hi] = v;
    for (int k = 1; k <= n; ++k) {
      // The sum needs the old coordinate, so it is updated before the row is overwritten.
      psum[k] += q[k] - P[hi][k];
      P[hi][k] = q[k];
    }
  }
  return v;
}

void simplexSearch(SimplexRows& P, SimplexPoint& y, int16_t n, float ftol,
                   const ObjectiveFunction& objective, FILE* checkFile) {
  if (n < 1) return;
  SimplexPoint psum(static_cast<size_t>(n) + 1, 0.0f);
  SumColumns(P, n, psum);
  const char* label = "Initial:     ";
  std::printf("\nStarting or restarting maximization");
  std::printf("\n                Best Point   Worst Point   Diff/Avg    Criterion\n");
  int stall = 0;
  bool worstSeen = false;
  float worst = 0.0f;

  for (;;) {
    int lo = 1, hi = 2, nhi = 1;
    if (y[1] > y[2]) {
      hi = 1;
      nhi = 2;
    }
    for (int i = 1; i <= n + 1; ++i) {
      if (y[i] <= y[lo]) lo = i;
      if (y[i] > y[hi]) {
        nhi = hi;
        // Without i != hi, a start with hi = 1 would make vertex 1 its own runner-up.
        hi = i;
      } else if (y[i] > y[nhi] && i != hi) {
        nhi = i;
      }
    }

    if (!worstSeen) {
      worst = y[hi];
      worstSeen = true;
    }
    // The first pass already counts as 1.
    if (y[hi] >= worst) {
      ++stall;
    } else {
      worst = y[hi];
      stall = 0;
    }

    // The small constant avoids 0/0 when both values are zero.
    const float rtol = static_cast<float>(2.0 * std::fabs(y[hi] - y[lo]) /
                                          (std::fabs(y[hi]) + std::fabs(y[lo]) + 1.0e-10));
    ProgressLine(checkFile, label, y[lo], y[hi], rtol, ftol);
    if (rtol < ftol || stall >= kStallPerParameter * n) {
      std::swap(y[1], y[lo]);
      std::swap(P[1], P[lo]);
      return;
    }

    float t = tryPoint(P, y, psum, n, objective, hi, kReflect);
    label = "Reflect:     ";
    if (t <= y[lo]) {
      tryPoint(P, y, psum, n, objective, hi, kExpand);
      label = "Expand:      ";
    } else if (t >= y[nhi]) {
      // Read after the reflection, which may already have replaced vertex hi; a contraction that
      // does not beat this value leads to the shrink.
      const float s = y[hi];
      t = tryPoint(P, y, psum, n, objective, hi, kContract);
      label = "Contract:    ";
      if (t >= s) {
        Shrink(P, y, psum, n, objective, lo);
        label = "Shrink:      ";
      }
    }
  }
}
