#include "arrays/vorm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
int16_t arrayCounter = 0;
}  // namespace

int16_t NextArrayNumber() {
  int16_t number = arrayCounter;
  arrayCounter = static_cast<int16_t>(static_cast<uint16_t>(arrayCounter) + 1);
  return number;
}

ArrayAllocationHooks& TheArrayAllocationHooks() {
  static ArrayAllocationHooks hooks;
  return hooks;
}

vorm::vorm() : arrayNumber(NextArrayNumber()) {}

void vorm::setBounds(int16_t rowCount, int16_t colCount, int16_t firstRowIndex,
                     int16_t firstColIndex) {
  rows = rowCount;
  cols = colCount;
  firstRow = firstRowIndex;
  firstCol = firstColIndex;
  lastRow = static_cast<int16_t>(firstRow + rows - 1);
  lastCol = static_cast<int16_t>(firstCol + cols - 1);
}

void ArrayError(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void ArrayFatal(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(1);
}
