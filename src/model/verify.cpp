/*
 * Solves a year's output and price systems a second time through a dense factorisation of I - A
 * and prints how far the iterative solution lies from it. VerifyYear passes the model's global
 * matrix and vectors to DenseSolve, and LargestRelativeDifference reduces each half of the result
 * to one number. The vectors must still hold the finished year when it is called.
 */
#include "model/verify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/run_settings.h"
#include "model/model_objects.h"

#if defined(KIVO_HAVE_EIGEN)
#include <Eigen/Dense>
#endif

bool DenseLuAvailable() {
#if defined(KIVO_HAVE_EIGEN)
  return true;
#else
  return false;
#endif
}

bool DenseSolve(const Matrix& A, const Vector& fd, const Vector& im, const Vector& vac,
                const Vector& out, DenseSolution* solution) {
#if defined(KIVO_HAVE_EIGEN)
  const int n = A.rows;
  if (n <= 0 || A.cols != n || A.heldRows() != n) return false;
  for (const Vector* v : {&fd, &im, &vac, &out})
    if (v->held() < n) return false;
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) m(i, k) = (i == k ? 1.0 : 0.0) - A.rowTable[i][k];
  Eigen::VectorXd b(n), v(n);
  for (int i = 0; i < n; ++i) {
    b(i) = static_cast<double>(fd.elements[i]) - im.elements[i];
    v(i) = vac.elements[i];
  }
  Eigen::PartialPivLU<Eigen::MatrixXd> lu(m);
  // Prices use the transpose of the same I - A, so one factorisation serves both systems. lu keeps
  // its own copy, so the rows of m overwritten below do not reach it.
  Eigen::VectorXd p = lu.transpose().solve(v);
  // Sectors whose output is given: their rows become x(i) = out(i).
  bool given = false;
  for (int i = 0; i < n; ++i) {
    // OutfixCodes is indexed by sector number from 1, hence i + 1. Sectors past its end count as
    // solved, as in Seidel.
    char code = static_cast<size_t>(i + 1) < OutfixCodes.size() ? OutfixCodes[i + 1] : 'e';
    if (code == 'e') continue;
    given = true;
    m.row(i).setZero();
    m(i, i) = 1.0;
    b(i) = out.elements[i];
  }
  // Replaced rows need a factorisation of their own; with none replaced, the first one is reused.
  Eigen::VectorXd x = given ? Eigen::VectorXd(m.partialPivLu().solve(b)) : lu.solve(b);
  solution->outputs.assign(x.data(), x.data() + n);
  solution->prices.assign(p.data(), p.data() + n);
  return true;
#else
  (void)A, (void)fd, (void)im, (void)vac, (void)out, (void)solution;
  return false;
#endif
}

double LargestRelativeDifference(const std::vector<double>& exact, const Vector& found) {
  double scale = 0;
  for (double e : exact) scale = std::max(scale, std::fabs(e));
  // With a largest exact value of 5000 the floor is 0.005, so 0.002 found for 0.001 counts as 0.2,
  // not 1. The 1e-30 avoids dividing by zero when all exact values are 0.
  const double floor = std::max(scale * 1e-6, 1e-30);
  double largest = 0;
  const size_t n = std::min(exact.size(), static_cast<size_t>(found.held()));
  for (size_t i = 0; i < n; ++i) {
    double d = std::fabs(found.elements[i] - exact[i]) / std::max(std::fabs(exact[i]), floor);
    if (!(d <= largest)) largest = d;  // a NaN stays
  }
  return largest;
}

void VerifyYear(int16_t year) {
  DenseSolution s;
  if (!DenseSolve(AM, fd, im, vac, out, &s)) {
    std::printf(
        "Verify %d: the year's systems cannot be solved by the dense LU"
        " (AM is not square or a vector is shorter than AM).\n",
        year);
    return;
  }
  std::printf("Verify %d: dense LU against the solution: outputs %.1e, prices %.1e\n", year,
              LargestRelativeDifference(s.outputs, out),
              LargestRelativeDifference(s.prices, prices));
}
