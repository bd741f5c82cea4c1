// The input check of the stores the configuration names: the VAM file (and its
// packed-matrix files), the macro bank and the fix banks. The stores are opened
// read-only, or for reading with their header never written back.
#pragma once

#include "driver/input_check.h"

// The VAM file opens, holds the run's years and every variable the model
// declares; records its years, directory names and number of sectors.
void CheckVamFile(CheckInputs& inputs, CheckReport& report);
// The macro bank opens, holds the model's 29 series and the run's years;
// "none" is a warning.
void CheckMacroBank(CheckInputs& inputs, CheckReport& report);
// The vector fix bank (".fin"), "groups.bin" and the macro fix bank ("none"
// or ".bnk" and ".ind") exist and their readers accept them.
void CheckFixBanks(CheckInputs& inputs, CheckReport& report);
