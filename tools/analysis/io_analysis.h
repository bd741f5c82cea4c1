// The static input-output analysis of one year's coefficient matrix A: the
// Leontief inverse (I - A)^-1 by a dense LU, the condition number of I - A,
// output multipliers (the inverse's column sums), backward and forward
// linkage indices and the key sectors, and the output that a final-demand
// vector induces. Needs Eigen; without it LeontiefAvailable() is false.
#pragma once

#include <string>
#include <vector>

bool LeontiefAvailable();

struct LeontiefAnalysis {
  int n = 0;
  std::vector<double> inverse;      // n * n, row after row
  double condition = 0;             // ||I - A||_1 * ||(I - A)^-1||_1
  std::vector<double> multipliers;  // column sums of the inverse
  // Column and row sums of the inverse over their average, n * sum / total:
  // above 1 a sector draws on (backward) or supplies (forward) the economy
  // more than the average sector does.
  std::vector<double> backward;
  std::vector<double> forward;

  double at(int i, int j) const { return inverse[static_cast<size_t>(i) * n + j]; }
  bool IsKey(int j) const { return backward[j] > 1 && forward[j] > 1; }
  // The inverse times `demand` (n values).
  std::vector<double> Induced(const std::vector<double>& demand) const;
};

// Above this condition number I - A counts as singular: the inverse's digits
// are lost in rounding.
inline constexpr double kSingularCondition = 1e12;
// Above this one the inverse is given with a warning.
inline constexpr double kIllConditioned = 1e6;

// Analyses A (n * n, row after row: a(i, j) is the input from sector i per
// unit of output of sector j). Returns 0; 1 with *err when I - A is singular or
// nearly so; 2 without Eigen.
int AnalyseCoefficients(const std::vector<double>& a, int n, LeontiefAnalysis* analysis,
                        std::string* err);
