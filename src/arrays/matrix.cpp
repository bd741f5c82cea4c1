/*
 * Holds the storage and the row and column scalings of a two-dimensional float array. Allocation
 * builds one block and a table of row pointers into it; a move from an undeclared source hands
 * both over together, while assignment copies into the target's own block and leaves its shape
 * alone. The scaling operators all go through Scale, which works in an rvalue's rows when it can
 * and otherwise in a new Matrix. AssignScaled does both scalings in one pass when the shapes fit
 * and otherwise uses the operators. Release drops the storage but not the shape fields, so the
 * held row count can differ from rows.
 */
#include "arrays/matrix.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/exit_program.h"

namespace {

// Fills the rows of `target` with the rows of `source` (same shape).
void CopyRows(Matrix& target, const Matrix& source) {
  // The loop follows the target's table, so the source must hold at least as many rows and the
  // target's rows must have room for source.cols elements.
  for (size_t r = 0; r < target.rowTable.size(); ++r) {
    std::copy_n(source.rowTable[r], source.cols, target.rowTable[r]);
  }
}

[[noreturn]] void OutOfMemory(int16_t arrayNumber) {
  std::printf(arrays_msg::kMatrixOutOfMemory, arrayNumber);
  ExitProgram(1);
}

// A released Matrix still has its old rows value, hence the comparison with the rows actually
// held.
bool CanHandOn(const Matrix& m) {
  return m.declared != 'y' && !m.rowTable.empty() && m.heldRows() == m.rows;
}

// The result of a scaling: m's shape and bounds, temporary 'y'. It takes over
// m's rows when m is an rvalue that can give them up (inPlace).
Matrix ScaledResult(const Matrix& m, Matrix* spare, bool* inPlace) {
  *inPlace = spare && CanHandOn(*spare);
  if (*inPlace) {
    // m and *spare are the same object here: after this move m has no rows, but its shape fields
    // can still be read.
    Matrix result(std::move(*spare));
    result.temporary = 'y';
    return result;
  }
  // These elements are uninitialised, so the caller has to write every one of them.
  return Matrix(m.rows, m.cols, 'y', m.firstRow, m.firstCol);
}

void ZeroRows(Matrix& result, size_t fromRow) {
  for (size_t r = fromRow; r < result.rowTable.size(); ++r) {
    std::fill_n(result.rowTable[r], result.cols, 0.0f);
  }
}

// Column scaling (byColumn) or row scaling of m by v.
Matrix Scale(const Matrix& m, Matrix* spareM, const Vector& v, Vector* spareV, bool byColumn) {
  bool match = v.held() == (byColumn ? m.cols : m.rows);
  if (!match) {
    std::fputs(byColumn ? arrays_msg::kColumnScaleDimensions : arrays_msg::kRowScaleDimensions,
               stdout);
    std::fputs(arrays_msg::kZeroResult, stdout);
  }
  bool inPlace = false;
  Matrix result = ScaledResult(m, spareM, &inPlace);
  // After a hand-over m's row table is empty and the values to read are in result, so source and
  // destination rows coincide.
  const Matrix& from = inPlace ? result : m;
  size_t computed = 0;
  if (match) {
    const float* scale = v.elements.get();
    int n = m.cols;
    // A released m may have rows 3 but an empty table: the result then gets 3 rows, computed is 0
    // and ZeroRows clears all three.
    computed = std::min(from.rowTable.size(), result.rowTable.size());
    for (size_t r = 0; r < computed; ++r) {
      const float* src = from.rowTable[r];
      float* out = result.rowTable[r];
      if (byColumn) {
        for (int k = 0; k < n; ++k) out[k] = src[k] * scale[k];
      } else {
        float s = scale[r];
        for (int k = 0; k < n; ++k) out[k] = src[k] * s;
      }
    }
  }
  // After a mismatch computed is still 0, so this clears the whole result, including rows taken
  // over from m.
  ZeroRows(result, computed);
  if (spareM && spareM->declared != 'y') spareM->Release();
  // scale points into v's block, so v can be released only once the loop is done.
  if (spareV && spareV->declared != 'y') spareV->Release();
  return result;
}

// out[k] = s * (src[k] * scale[k]); out overlaps neither src nor scale, which
// lets the loop be vectorised.
void ScaleRow(float* __restrict out, const float* src, const float* __restrict scale, float s,
              int n) {
  // Blocks of eight, which the compiler turns into vector operations at -O2.
  int k = 0;
  // With n = 20 this loop handles elements 0 to 15 and the next one elements 16 to 19.
  for (; k + 8 <= n; k += 8)
    for (int j = 0; j < 8; ++j) out[k + j] = s * (src[k + j] * scale[k + j]);
  // The column product is formed first and s applied last, as in rowScale * (m * colScale);
  // another grouping could round differently.
  for (; k < n; ++k) out[k] = s * (src[k] * scale[k]);
}

}  // namespace

Matrix::Matrix(int16_t rowCount, int16_t colCount, char temporaryFlag, int16_t firstRowIndex,
               int16_t firstColIndex) {
  temporary = temporaryFlag;
  setBounds(rowCount, colCount, firstRowIndex, firstColIndex);
  // Negative dimensions cannot be allocated.
  if (rows < 0 || cols < 0) OutOfMemory(arrayNumber);
  if (rows == 0) return;
  if (!allocateStorage(rows, cols)) OutOfMemory(arrayNumber);
}

Matrix::Matrix(const Matrix& source) {
  setBounds(source.rows, source.cols, source.firstRow, source.firstCol);
  temporary = source.temporary;
  // A source without rows passes on its shape only.
  if (source.rowTable.empty()) return;
  if (!allocateStorage(source.heldRows(), cols)) OutOfMemory(arrayNumber);
  CopyRows(*this, source);
}

Matrix::Matrix(Matrix&& source) noexcept {
  setBounds(source.rows, source.cols, source.firstRow, source.firstCol);
  temporary = source.temporary;
  if (source.rowTable.empty()) return;
  if (source.declared != 'y') {
    // The table's pointers aim into the block, whose address stays the same when its owner
    // changes, so both move without being rebuilt.
    block = std::move(source.block);
    rowTable = std::move(source.rowTable);
    source.Release();
    return;
  }
  if (!allocateStorage(source.heldRows(), cols)) OutOfMemory(arrayNumber);
  CopyRows(*this, source);
}

Matrix::~Matrix() {
  Release();
  if (declared == 'y') Unload();
}

Matrix& Matrix::operator=(const Matrix& source) {
  assign(source, nullptr);
  return *this;
}

Matrix& Matrix::operator=(Matrix&& source) {
  assign(source, &source);
  return *this;
}

void Matrix::assign(const Matrix& source, Matrix* spare) {
  if (&source == this) return;
  // A declared variable's storage stays with it even when it is an rvalue.
  if (spare && spare->declared == 'y') spare = nullptr;
  // The target's shape decides what is kept: a 3 x 4 target given a 5 x 2 source gets 3 rows of 2
  // elements, and its last two columns keep their values.
  size_t r = std::min(rowTable.size(), source.rowTable.size());
  // A negative column count must become 0 before the conversion to size_t, which would turn it
  // into a huge length.
  size_t c = static_cast<size_t>(std::max<int>(0, std::min(cols, source.cols)));
  for (size_t i = 0; i < r && c > 0; ++i) {
    std::memmove(rowTable[i], source.rowTable[i], c * sizeof(float));
  }
  if (spare) spare->Release();
}

void Matrix::Release() {
  // Swapping with an empty vector also gives up the table's memory, which clear() would keep.
  std::vector<float*>().swap(rowTable);
  block.reset();
}

bool Matrix::allocateStorage(int rowCount, int colCount) {
  size_t n = static_cast<size_t>(rowCount) * static_cast<size_t>(colCount);
  std::unique_ptr<float[]> elements(ArrayAllocate<float>(n));
  if (!elements) return false;
  // Block and table are built in locals and moved into the members last, so a failed allocation
  // leaves the Matrix as it was. With colCount 4, row 2 starts at element 8.
  std::vector<float*> table(static_cast<size_t>(rowCount));
  for (size_t r = 0; r < table.size(); ++r) table[r] = elements.get() + r * colCount;
  block = std::move(elements);
  rowTable = std::move(table);
  return true;
}

int Matrix::allocateRows() {
  if (rows < 0 || cols < 0) return -1;
  if (rows == 0) return 0;
  if (!allocateStorage(rows, cols)) return -1;
  std::fill_n(block.get(), static_cast<size_t>(rows) * cols, 0.0f);
  return 0;
}

int16_t Matrix::rowPosition(int16_t i) const {
  if (rowTable.empty()) ArrayFatal("%s", arrays_msg::kDeletedMatrix);
  // With firstRow 1 and three rows, index 2 gives position 1, and index 7 gives a message and
  // position 0. The held row count is tested too because the bounds alone do not prove that the
  // row exists.
  if (i < firstRow || i > lastRow || i - firstRow >= heldRows()) {
    ArrayError(arrays_msg::kMatrixRowIndex, i);
    return 0;
  }
  return static_cast<int16_t>(i - firstRow);
}

// An rvalue operand is passed twice, as the value to read and as the spare that may be emptied; an
// lvalue gets a null spare and is left unchanged.
Matrix operator*(const Matrix& m, const Vector& v) {
  return Scale(m, nullptr, v, nullptr, true);
}
Matrix operator*(Matrix&& m, const Vector& v) {
  return Scale(m, &m, v, nullptr, true);
}
Matrix operator*(const Matrix& m, Vector&& v) {
  return Scale(m, nullptr, v, &v, true);
}
Matrix operator*(Matrix&& m, Vector&& v) {
  return Scale(m, &m, v, &v, true);
}
Matrix operator*(const Vector& v, const Matrix& m) {
  return Scale(m, nullptr, v, nullptr, false);
}
Matrix operator*(Vector&& v, const Matrix& m) {
  return Scale(m, nullptr, v, &v, false);
}
Matrix operator*(const Vector& v, Matrix&& m) {
  return Scale(m, &m, v, nullptr, false);
}
Matrix operator*(Vector&& v, Matrix&& m) {
  return Scale(m, &m, v, &v, false);
}

void AssignScaled(Matrix& target, const Vector& rowScale, const Matrix& m, const Vector& colScale) {
  // ScaleRow needs an output that does not overlap its input, so target and m must be different
  // objects. The held counts also rule out released operands.
  const bool fits = &target != &m && m.heldRows() == m.rows && m.rows > 0 &&
                    colScale.held() == m.cols && rowScale.held() == m.rows &&
                    target.heldRows() == m.rows && target.cols == m.cols;
  if (!fits) {
    // The inner product is a temporary, so the row scaling reuses its rows; the assignment then
    // copies the part that fits target.
    target = rowScale * (m * colScale);
    return;
  }
  const float* rs = rowScale.elements.get();
  for (size_t r = 0; r < m.rowTable.size(); ++r)
    ScaleRow(target.rowTable[r], m.rowTable[r], colScale.elements.get(), rs[r], m.cols);
}
