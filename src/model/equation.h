// A set of behavioural equations read from a text file: consumption by
// category ("pce.eqn") or imports by sector ("import.eqn").
//
// File layout (lines of at most 240 characters, numbers read by the tolerant
// scanners, so a list may run on over further lines):
//
//   capacity maxCoefficients firstYear
//   <label> sector type k          one block per equation
//   column column ...              k columns in 1..maxCoefficients
//   rho value value ...            k coefficients, in column order
//
// The file ends at its end or at an empty line. Only type 'L' (linear) is
// defined. Slots and columns count from 1; index 0 of every array is unused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Vector;

class Equation {
 public:
  std::string fileName;
  int16_t capacity = 0;
  int16_t maxCoefficients = 0;
  int16_t firstYear = 0;
  int16_t count = 0;
  std::vector<char> types;                       // 1..capacity, ' ' for an unfilled slot
  std::vector<float> rho;                        // 1..capacity
  std::vector<float> residual;                   // 1..capacity
  std::vector<std::vector<float>> coefficients;  // [1..capacity][1..maxCoefficients]
  std::vector<int16_t> sectors;                  // 1..capacity, 0 for an unfilled slot

  // Reads `name`; firstYear becomes the larger of the file's and `minFirstYear`.
  // 0, or -1 when the file cannot be opened (the set then stays empty). Ends
  // the program on more equations than the header announces or too many
  // coefficients for one equation.
  int load(const char* name, int16_t minFirstYear);
  // Whether a header of `capacity` equations and `columns` coefficient columns
  // can be taken from a file of `fileBytes` bytes: an absurd header asks for
  // more memory than any such file could fill ("32767 32767 2019", 4 GiB).
  static bool HeaderFits(long capacity, long columns, long fileBytes);

  char type(int16_t i) const;
  int16_t sector(int16_t i) const;
  // Row of coefficients of slot i, indexed 1..maxCoefficients. Row 1 (with a
  // message) for an i outside 1..capacity.
  const float* coefficientsOf(int16_t i);

  // The value to store for slot i given the equation's prediction and the
  // actual value, with the rho adjustment. `r` overrides the slot's rho when
  // |r| <= 1. Updates the residual in the final pass.
  float adjust(int16_t i, float predicted, float actual, float r);

  // Evaluates the consumption equations into `pce` for the current year.
  int16_t pcefunc();
  // Evaluates the import equations into `im` from the outputs `x`; 0 before
  // ForecastYear.
  int16_t importfunc(Vector& x);

  // A new year begins: the fixes applied so far belong to the year before.
  void beginYear() { fixDelta.clear(); }

 private:
  // Runs the equations (`equation` for slot i) into `target` and applies its
  // fixes. The equations run again and again in a year (each spin, each
  // output sweep), and where they hand back the value the vector holds, that
  // value must be the year's own, not the one the fixes made of it at the
  // last call: what the fixes changed at the last call is taken off first, so
  // each fix acts once on the year's value.
  template <typename Predict>
  void runAndFix(Vector& target, Predict equation);
  std::vector<float> fixDelta;   // 1..count: what this year's fixes added at the last call
  std::vector<float> fixBefore;  // 1..count: the values before the fixes of this call

  // Coefficient c of slot i, 0 for a column the set does not have.
  float coefficient(int16_t i, int c) const;
};
