// The macro fixes in force and the storing of the values that the model's
// macro equations deliver.
//
// A macro fix of the macro fix bank is in force when its series ("SERIES" of
// its name "SERIES:TYPE") is in the macro bank. When an equation delivers x
// for a series, setFromEquation turns it into a level, adds a rho fix's
// carried residual, lets the fixes on the series override it (apply) and
// stores it for the current year t. v is the fix's value for t (read from
// the bank at each application; a value that cannot be read counts as
// missing), F its first year, E its expression, x(t-1) and x(F) the values
// the series holds:
//
//   c            x + v                      (unless v is missing, as below)
//   m            v x
//   g, i, o, s   v
//   k            the series' own value for t (whatever v)
//   e            E(t)
//   h            v E(t), missing when E(t) is
//   f            x(t-1) exp(ln(E(t) / E(t-1)) + 0.01 v), after the lag check
//   n            from F + 1 on: v x(F) / B, B the value of F
//   t, w         from F on: x(t-1) exp(0.01 v) (whatever v)
//   r            acts through setFromEquation: the series keeps its own
//                values up to rs; later years add the carried residual
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MacFixBank;
class Tseries;
class VeskBank;

struct MacroFix {
  std::string name;  // the series' name
  int16_t bankIndex = 0;
  int16_t series = 0;
  char type = 0;
  int16_t rs = 0;
  float rho = 0;
  float residual = 0;
  float value = 0;
};

class MacroFixHome {
 public:
  // Puts in force the fixes of `bank` whose series `macroBank` holds, in bank
  // order; the others are left out.
  void load(const MacFixBank& bank, const VeskBank& macroBank);
  // The first rho fix on `series` with its rho, rs and residual, or -1.
  int findRho(int16_t series, float* rho, int16_t* rs, float* residual) const;
  void setResidual(int j, float value);
  // Applies every fix on `series` to x for the current year; 0, or -1 after
  // a follow fix's lag check or a dynamic index base ended it.
  int apply(int16_t series, float* x);

  int16_t count = 0;
  int16_t seriesCount = 0;
  std::vector<MacroFix> items;
};

// The program-wide macro fixes in force.
extern MacroFixHome MacroFixes;

// Stores x, delivered by a macro equation of `type` (1 level, 2 logarithm,
// 3 difference, 4 percentage change, 5 difference of logarithms), as a's value
// for the current year. Without macro fixes in force only years after
// ForecastYear are stored, the value as delivered.
void setFromEquation(Tseries& a, float x, int16_t type);
