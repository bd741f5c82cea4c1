// kivo-data report RUNDIR: one self-contained HTML page of a run's results,
// with charts and tables of the macro accounts and the sector vectors.
#pragma once

#include <string>

#include "commands/command_line.h"
#include "report/run_outputs.h"

const Command& ReportCommand();

// The report page of a run.
std::string ReportHtml(const RunOutputs& run);
