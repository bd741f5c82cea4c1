// kivo-data shock: a base run and one run per shock (tools/replicate/shock_runs.h),
// then the shocks' impact on the chosen series (tools/analysis/multipliers.h).
#pragma once

struct Command;

const Command& ShockCommand();
