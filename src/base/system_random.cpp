/*
 * Steps one shared 32-bit state, which seedSystem replaces and nextSystem advances.
 */
#include "base/system_random.h"

namespace {
uint32_t systemState = 1;
}  // namespace

void seedSystem(uint32_t s) {
  systemState = s;
}

int nextSystem() {
  systemState = systemState * 22695477u + 1u;
  return static_cast<int>((systemState >> 16) & 0x7fffu);
}
