// kivo-data io: the input-output analysis of one year of a run
// (tools/analysis/io_analysis.h) as text, CSV or an HTML page.
#pragma once

struct Command;

const Command& IoAnalysisCommand();
