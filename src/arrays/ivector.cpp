/*
 * Holds 16-bit integers in one block, used as a column when cols is 1 and as a row otherwise.
 * resize sets the bounds and zeroes the elements, readFromFile fills them, and position turns an
 * index into an offset in the block. An array with content must be released before it is resized.
 */
#include "arrays/ivector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/exit_program.h"

void IVector::Release() {
  elements.reset();
}

int IVector::resize(int16_t rowCount, int16_t colCount, int16_t firstRowIndex,
                    int16_t firstColIndex) {
  if (elements) {
    std::fputs(arrays_msg::kIVectorResizeWithContent, stdout);
    return -1;
  }
  int n = std::max(rowCount, colCount);
  // A negative count cannot be allocated.
  if (n < 0) {
    std::printf(arrays_msg::kIVectorResizeOutOfMemory, arrayNumber);
    ExitProgram(1);
  }
  setBounds(rowCount, colCount, firstRowIndex, firstColIndex);
  count = static_cast<int16_t>(n);
  firstIndex = cols == 1 ? firstRow : firstCol;
  // The pointer stays null here, so readFromFile passes a count of 0 and position calls
  // ArrayFatal.
  if (n == 0) return 0;
  elements.reset(ArrayAllocate<int16_t>(n));
  if (!elements) {
    std::printf(arrays_msg::kIVectorResizeOutOfMemory, arrayNumber);
    ExitProgram(1);
  }
  std::fill_n(elements.get(), n, int16_t{0});
  return 0;
}

int IVector::readFromFile(const char* fileName) {
  return ReadArrayFile(fileName, elements.get(), elements ? count : 0);
}

// With firstRow 1, index 3 gives offset 2. A column index out of bounds prints a message and gets
// 0, the first element's offset; a row index goes to ArrayFatal.
int16_t IVector::position(int16_t index) const {
  if (!elements) ArrayFatal("%s", arrays_msg::kDeletedIVector);
  if (cols == 1) {
    int k = index - firstRow;
    if (index < firstRow || index > lastRow || k >= count) {
      std::printf(arrays_msg::kIVectorColumnIndex, index);
      return 0;
    }
    return static_cast<int16_t>(k);
  }
  int k = index - firstCol;
  if (index < firstCol || index > lastCol || k >= count)
    ArrayFatal(arrays_msg::kIVectorRowIndex, index);
  return static_cast<int16_t>(k);
}
