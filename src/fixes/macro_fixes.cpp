#include "fixes/macro_fixes.h"

#include "base/run_settings.h"
#include "store/declared_vars.h"
#include "store/tseries.h"

void setFromEquation(Tseries& a, float x, int16_t /*type*/) {
  // Macro fixes are never put in force by this program, so only the path
  // without them exists.
  if (MacroFixesOn == 0 && currentYear > ForecastYear) a.at(currentYear) = x;
}
