// IVector: a one-dimensional array of 16-bit integers, used for the order in
// which the solvers visit the sectors. Element k of `elements` holds index
// firstIndex + k.
//
// Out-of-range indexes are treated differently by orientation: a column
// IVector reports on standard output and yields its first element, a row
// IVector ends the program.
#pragma once

#include <cstdint>
#include <memory>

#include "arrays/vorm.h"

class IVector : public vorm {
 public:
  IVector() = default;
  ~IVector() override = default;

  void Release() override;

  // Gives an IVector without storage a shape: count is the larger of rows and
  // cols, the elements are set to 0 (none when count is 0). Returns 0, or -1
  // with a message when the IVector has storage.
  int resize(int16_t rowCount, int16_t colCount, int16_t firstRowIndex, int16_t firstColIndex);
  // Reads `count` integers from a text file into elements 0, 1, ...; returns
  // 0, or -1 when the file cannot be opened.
  int readFromFile(const char* fileName);

  int16_t& operator[](int16_t index) { return elements[position(index)]; }
  int16_t operator[](int16_t index) const { return elements[position(index)]; }

  int16_t getFirstIndex() const { return firstIndex; }
  int16_t getCount() const { return count; }
  int16_t getLastIndex() const { return static_cast<int16_t>(firstIndex + count - 1); }

  int16_t count = 0;
  int16_t firstIndex = 0;
  std::unique_ptr<int16_t[]> elements;

 private:
  int16_t position(int16_t index) const;
};
