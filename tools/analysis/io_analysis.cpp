/*
 * Inverts I - A for a coefficient matrix A and derives the multipliers and linkage indices from
 * the inverse. AnalyseCoefficients has to succeed first: it fills the LeontiefAnalysis whose
 * inverse Induced then multiplies by a demand vector. The build macro for Eigen decides whether
 * the computation is there at all.
 */
#include "analysis/io_analysis.h"

#include <cmath>
#include <cstdio>

#if defined(KIVO_HAVE_EIGEN)
#include <Eigen/Dense>
#endif

// Depends on the same macro as AnalyseCoefficients, so false here means that a call there returns
// 2.
bool LeontiefAvailable() {
#if defined(KIVO_HAVE_EIGEN)
  return true;
#else
  return false;
#endif
}

// Sums each row of the inverse times `demand`, which must hold at least n values since its size is
// not checked.
std::vector<double> LeontiefAnalysis::Induced(const std::vector<double>& demand) const {
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += at(i, j) * demand[static_cast<size_t>(j)];
    x[static_cast<size_t>(i)] = s;
  }
  return x;
}

int AnalyseCoefficients(const std::vector<double>& a, int n, LeontiefAnalysis* r,
                        std::string* err) {
#if defined(KIVO_HAVE_EIGEN)
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      m(i, j) = (i == j ? 1.0 : 0.0) - a[static_cast<size_t>(i) * static_cast<size_t>(n) + j];
  // PartialPivLU does not report a singular matrix, so the condition number below has to catch
  // one.
  Eigen::PartialPivLU<Eigen::MatrixXd> lu(m);
  Eigen::MatrixXd inverse = lu.inverse();
  // The 1-norm: the largest column sum of absolute values.
  const double norm = m.cwiseAbs().colwise().sum().maxCoeff();
  const double inverseNorm = inverse.cwiseAbs().colwise().sum().maxCoeff();
  r->n = n;
  r->condition = norm * inverseNorm;
  // The finite test is needed as well, because a NaN compares false with the limit. On this return
  // n and condition are set, but the vectors are left as they were.
  if (!std::isfinite(r->condition) || r->condition > kSingularCondition) {
    char condition[64];
    std::snprintf(condition, sizeof condition, "%.3g", r->condition);
    *err = std::string("I - A is singular or nearly so (condition number ") +
           (std::isfinite(r->condition) ? condition : "infinite") +
           "): no output solves it; a sector whose column of A sums to 1 or more, or a group of "
           "sectors that uses up all it makes, does this; check the coefficients";
    return 1;
  }
  r->inverse.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      r->inverse[static_cast<size_t>(i) * static_cast<size_t>(n) + j] = inverse(i, j);
  r->multipliers.assign(static_cast<size_t>(n), 0.0);
  std::vector<double> rows(static_cast<size_t>(n), 0.0);
  double total = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      r->multipliers[static_cast<size_t>(j)] += inverse(i, j);
      rows[static_cast<size_t>(i)] += inverse(i, j);
      total += inverse(i, j);
    }
  }
  // With the inverse {2, 1; 0, 1} the total is 4: column sums 2 and 2 give backward 1 and 1, row
  // sums 3 and 1 give forward 1.5 and 0.5.
  r->backward.assign(static_cast<size_t>(n), 0.0);
  r->forward.assign(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    r->backward[static_cast<size_t>(j)] = n * r->multipliers[static_cast<size_t>(j)] / total;
    r->forward[static_cast<size_t>(j)] = n * rows[static_cast<size_t>(j)] / total;
  }
  return 0;
#else
  (void)a, (void)n, (void)r;
  *err =
      "the Leontief inverse is not available: this build has no dense LU (Eigen was not "
      "found when it was built); install libeigen3-dev and build again";
  return 2;
#endif
}
