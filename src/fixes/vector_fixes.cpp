#include "fixes/vector_fixes.h"

#include <cstdio>

#include "arrays/vector.h"
#include "base/run_settings.h"

int16_t vectorFixBankStatus = -1;

int applyFixes(Vector& x, int16_t t, int16_t /*b*/) {
  if (UseData == 'y' && x.lastDataYear >= t) return -1;
  if (FinalPass == 'y') return -1;
  if (vectorFixBankStatus == -1) return -2;
  if (fixVectorNumber < 0) {
    std::printf("If you are going to use fixes, you need to declare a vector\n");
    std::printf(" called fix in the VAM.CFG file, and a vector named fix must\n");
    std::printf(" be declared in MODEL!\n");
    return -2;
  }
  // No bank that holds fix chains is opened by this program yet.
  return -1;
}
