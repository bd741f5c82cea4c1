#include "store/declared_vars.h"

// The directory itself is a program-wide object (driver/program_objects.cpp);
// the calendar and the count are plain scalars.
int16_t matcount = 0;
int16_t vamFirstYear = 0;
int16_t vamLastYear = 0;
int16_t matReserved = 0;
int16_t currentYear = 0;

void markUnloaded(int16_t seq) {
  if (seq < 0 || seq > matcount || seq >= kDirectorySize) return;
  matids[seq].loaded = 'n';
}
