/*
 * Provides what the array classes share: array numbers, index bounds, notices when declared arrays
 * go away, number input from text files and error messages. Each vorm draws a number from one
 * global counter when constructed. Unload and Unbind pass an array's seq to an observer function
 * that must have been registered beforehand, and otherwise do nothing.
 */
#include "arrays/vorm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/exit_program.h"
#include "base/failure_count.h"
#include "base/scanners.h"

namespace {
int16_t arrayCounter = 0;
void (*unloadObserver)(int16_t seq) = nullptr;
void (*unbindObserver)(int16_t seq, const float* block) = nullptr;
}  // namespace

void SetUnloadObserver(void (*observer)(int16_t seq)) {
  // There is one observer at a time: a new one replaces the last, and null turns the notice off.
  unloadObserver = observer;
}

void SetUnbindObserver(void (*observer)(int16_t seq, const float* block)) {
  unbindObserver = observer;
}

int16_t NextArrayNumber() {
  int16_t number = arrayCounter;
  // Adding in unsigned form makes the counter wrap from 32767 to -32768 without signed overflow,
  // so numbers repeat after 65536 draws.
  arrayCounter = static_cast<int16_t>(static_cast<uint16_t>(arrayCounter) + 1);
  return number;
}

ArrayAllocationHooks& TheArrayAllocationHooks() {
  // Created on the first call, so the hooks are ready even for arrays constructed during static
  // initialisation.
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
  // The last index is inclusive: 5 rows from 1 end at 5. With 0 rows it is firstRow - 1, so no
  // index lies in range.
  lastRow = static_cast<int16_t>(firstRow + rows - 1);
  lastCol = static_cast<int16_t>(firstCol + cols - 1);
}

void vorm::Unload() {
  // A negative seq means there is nothing to report.
  if (seq >= 0 && unloadObserver) unloadObserver(seq);
}

void vorm::Unbind(const float* block) {
  if (seq >= 0 && unbindObserver) unbindObserver(seq, block);
}

namespace {

// These two overloads let ReadNumbers choose the scanner from the element type.
int Scan(float& dest, FILE* file, char* line, int16_t& position) {
  return NextFloat(dest, file, line, position);
}
int Scan(int16_t& dest, FILE* file, char* line, int16_t& position) {
  return NextInteger(dest, file, line, position);
}

template <typename T>
int ReadNumbers(const char* fileName, T* dest, int n) {
  FILE* file = std::fopen(fileName, "r");
  if (!file) {
    CountFailureMessage();
    ArrayError(arrays_msg::kCannotOpen, fileName);
    return -1;
  }
  // The scan starts on the first line: a text line without numbers before the
  // numbers serves as a title.
  char line[kScanLineSize] = {};
  // An empty file leaves an empty line to scan.
  if (!std::fgets(line, kScanLineSize, file)) line[0] = '\0';
  int16_t position = 0;
  for (int k = 0; k < n; ++k) {
    // When the numbers run out, the message is printed and the elements after k keep their values.
    // The return value is still 0, because -1 only means that the file did not open.
    if (Scan(dest[k], file, line, position) != 1) {
      CountFailureMessage();
      ArrayError(arrays_msg::kOutOfData, fileName);
      break;
    }
  }
  std::fclose(file);
  return 0;
}

}  // namespace

int ReadArrayFile(const char* fileName, float* dest, int n) {
  return ReadNumbers(fileName, dest, n);
}
int ReadArrayFile(const char* fileName, int16_t* dest, int n) {
  return ReadNumbers(fileName, dest, n);
}

void ArrayError(const char* format, ...) {
  // Flushing stdout first keeps earlier output ahead of the message when both streams go to the
  // same place.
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
  ExitProgram(1);
}
