// kivo-data shock: a base run and one run per shock (tools/shock_runs.h),
// then the shocks' impact on the chosen series (tools/multipliers.h).
#pragma once

struct Command;

const Command& ShockCommand();
