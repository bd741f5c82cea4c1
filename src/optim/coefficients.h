// The program-wide regression coefficients and optimisation parameters, and
// the set-up steps that fill them from "heart.dim", "heart.dat" and the
// optimisation parameter file.
//
// Errors in the coefficient files end the program: a file that cannot be
// opened with exit status 3, a malformed or truncated one with status 4, both
// after a message on standard error.
#pragma once

#include <cstdint>

#include "optim/coefficient_file.h"
#include "optim/opt_params.h"

extern CoefficientTable CoefTable;
extern ParameterList ParamList;

// Reads "heart.dim" into CoefTable's dimensions and gives every equation its
// coefficient array. Returns the number of equations.
int16_t readDimensions();

// Reads "heart.dat" into CoefTable; when DrawCoefficients is set, adds a
// random draw to the coefficients of every type 's' equation.
void stochasticSetUp();

// Reads "heart.dat" into CoefTable with the equation names; when Optimize is
// 'y', reads the parameter file OptimizeSpecName into ParamList. Returns
// 0, or -1 after a message when the parameter file cannot be opened or is in
// error (the parameters read until then stay).
int deterministicSetUp();

// Writes CoefTable's coefficients, with rho, SEE and the draw matrices read
// again from "heart.dat", to the stem of OptimizeSpecName with ".dat".
// Returns 0, or -1 (after a message where one helps).
int writeOptimizedCoefficients();

// Closes "heart.dat", which otherwise stays open once read.
void CloseCoefficientFile();
