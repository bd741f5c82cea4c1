#include "store/declared_vars.h"

// Program-wide directory and calendar. They move to the program-wide objects'
// file once it exists.
matid matids[kDirectorySize];
int16_t matcount = 0;
int16_t vamFirstYear = 0;
int16_t vamLastYear = 0;
int16_t matReserved = 0;
int16_t currentYear = 0;

void markUnloaded(int16_t seq) {
  if (seq < 0 || seq > matcount || seq >= kDirectorySize) return;
  matids[seq].loaded = 'n';
}
