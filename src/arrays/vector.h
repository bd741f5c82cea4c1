// Vector: a one-dimensional array of 32-bit reals, a column (n x 1) or a row
// (1 x n), with indexes from a chosen first index (usually 1).
//
// Element k of `elements` holds index firstIndex + k. Element access by index
// is bounds-checked; the arithmetic works on the blocks directly. Results of
// the arithmetic have the left (or only) operand's rows and cols, first
// indexes 1 and `temporary` 'y'. A result takes over the block of an rvalue
// operand of the same count instead of allocating, so a + b + c allocates one
// block for the whole chain (see vorm.h for the hand-on rules).
//
// A refused shape (neither dimension 1, a count outside 0..16000, or no memory)
// leaves the Vector as a default-constructed one: no shape, count 0, no
// elements. Indexing it ends the program ("Reference to a deleted Vector");
// `resize` can still give it a shape.
#pragma once

#include <cstdint>
#include <memory>

#include "arrays/vorm.h"

class Vector : public vorm {
 public:
  static constexpr int16_t kMaxCount = 16000;

  Vector() = default;
  Vector(int16_t rowCount, int16_t colCount, char temporaryFlag = 'n', int16_t firstRowIndex = 1,
         int16_t firstColIndex = 1);
  // Copies shape, `temporary`, `seq` and name; `declared` is 'n'.
  Vector(const Vector& source);
  // As the copy, but takes over the source's block (unless the source is a
  // declared variable, whose block stays with it); the source is left with none.
  Vector(Vector&& source) noexcept;
  // A declared Vector leaves the year transfer first (see vorm::Unbind).
  ~Vector() override;

  // Copies the first min(count, source count) elements in storage order;
  // further elements keep their values and the shapes are not compared (a
  // target without storage stays empty). An rvalue source is released
  // afterwards.
  Vector& operator=(const Vector& source);
  Vector& operator=(Vector&& source);

  void Release() override;

  // Gives a Vector without storage a shape and count elements set to 0.
  // Returns 0, or -1 (with a message) for a Vector with storage or a shape that
  // is not a vector's.
  int resize(int16_t rowCount, int16_t colCount, int16_t firstRowIndex, int16_t firstColIndex);
  // Reads `count` numbers from a text file into elements 0, 1, ...; returns 0,
  // or -1 when the file cannot be opened.
  int readFromFile(const char* fileName);
  // Sets every element to value; returns count.
  int16_t fill(float value);
  // Sum of the elements with indexes first..last; (0, 0) means all of them.
  float sum(int16_t first = 0, int16_t last = 0) const;

  float& operator[](int16_t index) { return elements[position(index)]; }
  float operator[](int16_t index) const { return elements[position(index)]; }

  int16_t getRows() const { return rows; }
  // The number of elements actually held: count, or 0 without storage.
  int16_t held() const { return elements ? count : 0; }
  // Allocates `count` elements set to 0 for a Vector whose shape fields are
  // set and which has no storage. Returns 0, or -1 when memory runs out.
  int allocateElements();

  int16_t count = 0;
  int16_t firstIndex = 0;
  std::unique_ptr<float[]> elements;

 private:
  // The block position of index, or the end of the program when the Vector
  // has no storage or the index is out of bounds. Inline: the equations index
  // element by element in every spin.
  int16_t position(int16_t index) const {
    const int16_t first = cols == 1 ? firstRow : firstCol;
    const int16_t last = cols == 1 ? lastRow : lastCol;
    if (elements && index >= first && index <= last) return static_cast<int16_t>(index - first);
    return checkedPosition(index);
  }
  // position's out-of-line half, which ends the program at a bad index.
  int16_t checkedPosition(int16_t index) const;
  // spare: the source when it is an rvalue, else null.
  void assign(const Vector& source, Vector* spare);
};

// Element by element sum and difference. Operands whose firstRow or lastRow
// differ print "Vector dimensions do not match in + operator." and the
// computation goes on over the elements both hold; where the right operand
// has no element the result has the left operand's.
Vector operator+(const Vector& a, const Vector& b);
Vector operator+(Vector&& a, const Vector& b);
Vector operator+(const Vector& a, Vector&& b);
Vector operator+(Vector&& a, Vector&& b);
Vector operator-(const Vector& a, const Vector& b);
Vector operator-(Vector&& a, const Vector& b);
Vector operator-(const Vector& a, Vector&& b);
Vector operator-(Vector&& a, Vector&& b);
// Element by element product, with the same rule for unequal counts (no message).
Vector operator*(const Vector& a, const Vector& b);
Vector operator*(Vector&& a, const Vector& b);
Vector operator*(const Vector& a, Vector&& b);
Vector operator*(Vector&& a, Vector&& b);
// Every element times s.
Vector operator*(float s, const Vector& v);
Vector operator*(float s, Vector&& v);
