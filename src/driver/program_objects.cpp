// The program-wide objects, defined in this one file so that they are built in
// this order and destroyed in the reverse order. Each subsystem defines its
// objects in its row as it lands:
//
//   1  directory of declared variables    351 matid records
//   2  VAM files                          10 VamFile; the first is the run's
//   3  the macro bank                     one VeskBank
//   4  the macro fix bank                 one MacFixBank
//   5  the macro fixes in force           one MacroFixHome
//   6  three program-wide dates           VeskDate: macro bank start, its copy, a spare
//   7  the vector fix bank                one FixBank
//   8  the group definitions              one GroupHome
//   9  the model's macro series           29 Tseries, in the model's series order
//  10  the model's vectors                33 Vector: out, pce, gov, inv, ex, im, fd,
//                                         outN .. fdN, dep, lab, cap, ind, va,
//                                         depc .. vac, pcec, invc, govc, exc, imc,
//                                         prices, x, y, fix
//  11  the model's matrices               3 Matrix: FM, AM and a spare
//  12  the triangular order               one IVector ("triang.iv")
//  13  the consumption spread             one Vector ("PCESpread.dat")
//  14  the behavioural equations          2 Equation: "pce.eqn", "import.eqn"
#include "base/run_settings.h"
#include "fixes/macro_fixes.h"
#include "model/model_objects.h"
#include "store/declared_vars.h"
#include "store/fix_bank.h"
#include "store/group_home.h"
#include "store/mac_fix_bank.h"
#include "store/tseries.h"
#include "store/vam_file.h"
#include "store/vesk_bank.h"
#include "store/vesk_date.h"

// --- 1 directory of declared variables
matid matids[kDirectorySize];
// --- 2 VAM files
VamFile vamFiles[kVamFileCount];
// --- 3 the macro bank
VeskBank MacroBank;
// --- 4 the macro fix bank
MacFixBank MacroFixBank;
// --- 5 the macro fixes in force
MacroFixHome MacroFixes;
// --- 6 three program-wide dates
VeskDate BankStartDate;
VeskDate BankStartCopy;
VeskDate SpareDate;
// --- 7 the vector fix bank
FixBank VectorFixBank;
// --- 8 the group definitions
GroupHome GroupDefinitions;
// --- 9 the model's macro series
Tseries pdisinc, dpdis, ub20, invtot, invcum, capstk, gdp, delGDP, pintdivrat, capinc, pintdiv,
    labinc, pgovtran, pi, ptaxrat, ptax, psavrat, psav, pcetot, indtax, ginc, govtot, gsav, deprec,
    bsav, imtot, extot, RoWsav, timet;
// --- 10 the model's vectors
Vector out, pce, gov, inv, ex, im, fd, outN, pceN, govN, invN, exN, imN, fdN, dep, lab, cap, ind,
    va, depc, labc, capc, indc, vac, pcec, invc, govc, exc, imc, prices, x, y, fix;
// --- 11 the model's matrices
Matrix FM, AM, spareMatrix;
// --- 12 the triangular order
IVector triang;
// --- 13 the consumption spread
Vector pceSpread;
// --- 14 the behavioural equations
Equation pceEquations, importEquations;

// Program-wide scalars.
std::vector<Tseries*> SeriesTable;
