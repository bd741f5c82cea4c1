#include "fixes/macro_fixes.h"

#include "base/run_settings.h"
#include "store/declared_vars.h"
#include "store/tseries.h"

void setFromEquation(Tseries& a, float x, int16_t /*type*/) {
  if (MacroFixesOn == 0) {
    if (currentYear > ForecastYear) a.at(currentYear) = x;
    return;
  }
  // With a macro fix bank open but no fixes in force yet, every value an
  // equation delivers outside the final pass is stored.
  if (FinalPass == 'y') return;
  a.at(currentYear) = x;
}
