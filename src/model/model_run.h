// The model run: declarations, the year loop, and the macro side of the model
// (investment equation and income and saving accounts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Absolute tolerance of the output solve; 1.0 at the start of every year loop.
extern float SeidelTolerance;

// Seconds the year loops have spent in the year transfer (readYear, writeYear
// or advanceLags) and in the solvers (PSeidel and Seidel with the import
// equations it calls), summed while `on`; the benchmarks turn it on and read
// them. Off, nothing is timed.
struct YearLoopTimes {
  bool on = false;
  double transfer = 0;
  double solvers = 0;
};
extern YearLoopTimes TheYearLoopTimes;

// The whole run: declares the model's variables, reads the solution order, the
// last-data years, the consumption spread and the equations, optimises the
// coefficients when a parameter file is named (trial runs with the year cache
// unless --no-year-cache), runs the year loop once, writes the macro series
// back and pauses at the end.
void RunModel();

// The first steps of the run: declares the model's variables against the VAM
// file and reads "triang.iv", "lastdata", "PCESpread.dat", "pce.eqn" and
// "import.eqn". The order and the spread get one element per row of AM.
void LoadModel();

// One trial run of the optimiser: the year loop with Optimize 'y', summing the
// objective over its years into objectiveValue.
void TrialYearLoop();

// Solves every year from FirstYear to LastYear. During optimisation (Optimize
// 'y') it prints no year numbers and leaves the VAM file untouched.
void YearLoop();

// The last year the run (not an optimiser's trial) has written, 0 before the
// first.
int16_t LastYearWritten();
// Called after each year the run writes.
void SetYearWrittenAction(void (*action)(int16_t year));

// The line a spin of the year loop prints, as the format
// "Spin Iter %2d SeidIter %2d pce = %7.1f pcedif = %6.2f invdif = %6.2f\n"
// gives it, into `out` (at least kSpinLineSize bytes); returns its length.
// Trial runs print it some hundred times each, and the format's parsing
// would cost more than the spin's sums.
constexpr int kSpinLineSize = 256;
int SpinLine(char* out, int spin, int seidelIterations, float pce, float pcedif, float invdif);

// The model's 29 macro series, in binding order.
std::vector<std::string> ModelSeriesNames();
// The model's declared variables (33 vectors, FM and AM), in declaration order.
std::vector<std::string> ModelVariableNames();

// Binds the 29 macro series to the macro bank by name and reads their values.
void BindSeries();

// Replaces missing values of the current year by those of the year before.
void CarryForward();

// invtot of the current year from the capital stock and past changes of gdp.
void InvestmentEquation();

// Income and saving identities of the current year.
void MacroAccounts();
