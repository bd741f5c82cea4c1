// The model's program-wide variables: its macro series, sector vectors,
// matrices, solution order, consumption spread and equation sets. They are
// defined with the other program-wide objects, in creation order, in
// driver/program_objects.cpp.
#pragma once

#include "arrays/ivector.h"
#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "model/equation.h"
#include "store/tseries.h"

// Macro series, in binding order.
extern Tseries pdisinc, dpdis, ub20, invtot, invcum, capstk, gdp, delGDP, pintdivrat, capinc,
    pintdiv, labinc, pgovtran, pi, ptaxrat, ptax, psavrat, psav, pcetot, indtax, ginc, govtot, gsav,
    deprec, bsav, imtot, extot, RoWsav, timet;

// Sector vectors, in declaration order.
extern Vector out, pce, gov, inv, ex, im, fd, outN, pceN, govN, invN, exN, imN, fdN, dep, lab, cap,
    ind, va, depc, labc, capc, indc, vac, pcec, invc, govc, exc, imc, prices, x, y, fix;

// Flows at current prices, input-output coefficients, and a matrix the model
// never declares.
extern Matrix FM, AM, spareMatrix;

// The order in which the solvers visit the sectors ("triang.iv").
extern IVector triang;
// Share of each sector in a change of total consumption ("PCESpread.dat").
extern Vector pceSpread;

// Consumption ("pce.eqn") and import ("import.eqn") equations.
extern Equation pceEquations, importEquations;
