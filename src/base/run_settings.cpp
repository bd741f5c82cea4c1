/*
 * Defines the settings shared by the whole program, with the values they hold until other code
 * assigns them.
 */
#include "base/run_settings.h"

std::string RunTitle;
int16_t FirstYear = 0;
int16_t LastYear = 0;
int16_t ForecastYear = 0;
int16_t ConfigLine5 = 0;
char UseData = 'y';
std::string FixBankName;
std::string MacroFixBankName;
std::string VamFileName;
std::string MacroBankName;
int16_t ConfigLine11 = 32000;
int16_t ConfigLine12 = 25;
std::string OptimizeSpecName;
char Optimize = 'n';
int16_t StochasticRuns = 0;
int DrawFlag1 = 0;
int DrawCoefficients = 0;
// Starts empty, so it must be sized before a sector's code is read.
std::vector<char> OutfixCodes;

std::string ConfigFileName;
char FinalPass = 'n';
int16_t fixVectorNumber = -1;
int MacroFixesOn = 0;
int16_t equationCount = 0;
