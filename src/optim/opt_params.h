// The optimisation parameter file and the parameter list it gives.
//
// Layout (text, lines of at most 749 characters; the rest of a longer line is
// skipped):
//   line 1   first word: the objective's name (at most 60 characters kept)
//   line 2   MaxParameters, the capacity of the parameter list
//   then, repeated:
//     comment lines starting with '#'
//     a name line: first word (at most 39 characters) names an equation of heart.dat
//     comment lines starting with '#'
//     the steps: one number per coefficient of that equation, in order, over as
//     many lines as needed; a step of 0 leaves the coefficient alone
// Blank lines where a name line is expected are passed over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "optim/coefficient_file.h"

// The coefficients chosen for optimisation.
struct ParameterList {
  std::string objectiveName;
  int maxParameters = 0;
  int16_t parameterCount = 0;
  std::vector<std::string> parameterNames;  // the parameter's equation name
  std::vector<int16_t> parameterEquations;
  std::vector<int16_t> parameterSlots;  // coefficient position, from 0
  std::vector<float> parameterSteps;    // never 0
};

// Reads a parameter file from `file` against the named equations of `table`
// into *list (emptied first). Returns 0, or -1 after printing
// "<name> is not the name of a dependent variable." or the MaxParameters
// message; the parameters read until then stay in the list.
int ReadOptimizationSpec(FILE* file, const CoefficientTable& table, ParameterList* list);
