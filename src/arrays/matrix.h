// Matrix: a two-dimensional array of 32-bit reals with rows firstRow..lastRow
// and columns firstCol..lastCol.
//
// The elements are one block, row after row; rowTable[k] points to row
// firstRow + k within it, and element j of a row is column firstCol + j. m[i] checks the row index
// (an index out of range reports and yields the first row) and m[i][j] checks the column index. The
// scalings hand storage on as Vector's arithmetic does (vorm.h): a scaling of an rvalue Matrix
// computes in its rows.
//
// A Matrix with no rows (never shaped, released, or shaped with 0 rows) has an
// empty row table; any row access then ends the program ("Reference to a
// deleted Matrix").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/vector.h"
#include "arrays/vorm.h"

// One row of a Matrix, indexed by column index.
template <typename T>
class MatrixRowRef {
 public:
  MatrixRowRef(T* row, int16_t firstColIndex, int16_t colCount)
      : data(row), firstCol(firstColIndex), cols(colCount) {}
  T& operator[](int16_t col) const {
    int k = col - firstCol;
    if (k < 0 || k >= cols) ArrayFatal(arrays_msg::kMatrixColumnIndex, col);
    return data[k];
  }
  T* data;
  int16_t firstCol;
  int16_t cols;
};
using MatrixRow = MatrixRowRef<float>;
using ConstMatrixRow = MatrixRowRef<const float>;

class Matrix : public vorm {
 public:
  Matrix() = default;
  // Element values undefined. When memory runs out: "Out of memory on array
  // number N." and exit status 1.
  Matrix(int16_t rowCount, int16_t colCount, char temporaryFlag = 'n', int16_t firstRowIndex = 1,
         int16_t firstColIndex = 1);
  // Copies shape, bounds and `temporary`; `seq` -1, no name, `declared` 'n'.
  Matrix(const Matrix& source);
  // As the copy, but takes over the source's rows (unless the source is a
  // declared variable); the source is left with none.
  Matrix(Matrix&& source) noexcept;
  // Releases the rows, then unloads a declared variable.
  ~Matrix() override;

  // Copies the common top-left part: min(rows) x min(cols), each from its own
  // first row and column (a target without rows stays empty). An rvalue
  // source is released afterwards.
  Matrix& operator=(const Matrix& source);
  Matrix& operator=(Matrix&& source);

  void Release() override;

  MatrixRow operator[](int16_t row) {
    return MatrixRow(rowTable[rowPosition(row)], firstCol, cols);
  }
  ConstMatrixRow operator[](int16_t row) const {
    return ConstMatrixRow(rowTable[rowPosition(row)], firstCol, cols);
  }

  int16_t getFirstCol() const { return firstCol; }
  int16_t getLastCol() const { return lastCol; }
  // Number of rows actually held.
  int16_t heldRows() const { return static_cast<int16_t>(rowTable.size()); }
  // Allocates the row table and `rows` rows of `cols` elements set to 0 for a
  // Matrix whose shape fields are set and which has no rows. Returns 0, or -1
  // when memory runs out (nothing is kept).
  int allocateRows();

  std::unique_ptr<float[]> block;  // rows x cols elements, none without rows
  std::vector<float*> rowTable;    // one handle per row, into `block`

 private:
  // Allocates block and table for rowCount x colCount uninitialised elements;
  // false (nothing kept) when memory runs out.
  bool allocateStorage(int rowCount, int colCount);
  // Position in rowTable of row index i: the first row, after a message, when
  // i is out of range; the end of the program when there are no rows.
  int16_t rowPosition(int16_t i) const;
  // spare: the source when it is an rvalue, else null.
  void assign(const Matrix& source, Matrix* spare);
};

// Column scaling: m with column firstCol + k multiplied by element k of v.
// Needs v's count equal to m's cols; otherwise prints "Vector*matrix dimensions
// do not match." and "returning a zero Vector." and the result is all zeros.
Matrix operator*(const Matrix& m, const Vector& v);
Matrix operator*(Matrix&& m, const Vector& v);
Matrix operator*(const Matrix& m, Vector&& v);
Matrix operator*(Matrix&& m, Vector&& v);
// Row scaling: m with row firstRow + k multiplied by element k of v. Needs v's
// count equal to m's rows; otherwise "Vector*Matrix dimensions do not match."
// and "returning a zero Vector." and an all-zero result.
Matrix operator*(const Vector& v, const Matrix& m);
Matrix operator*(Vector&& v, const Matrix& m);
Matrix operator*(const Vector& v, Matrix&& m);
Matrix operator*(Vector&& v, Matrix&& m);

// The flows at current prices in one pass: target(i, j) = rowScale(i) times
// (m(i, j) times colScale(j)), the same values as target = rowScale * (m *
// colScale) without its temporary and copy. Shapes that do not match (the
// target's, or a scale's count) take the expression's path with its messages.
void AssignScaled(Matrix& target, const Vector& rowScale, const Matrix& m, const Vector& colScale);
