// kivo-data multipliers: the multiplier tables of a set of shock runs
// (tools/analysis/multipliers.h) on standard output, as CSV or as an HTML page.
#pragma once

struct Command;

const Command& MultipliersCommand();
