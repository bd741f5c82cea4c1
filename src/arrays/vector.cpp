/*
 * Implements a one-dimensional float array: shaping, copying, file input, summing and element by
 * element arithmetic. The binary operators go through Binary and the scalar products through
 * Scale; both take over an rvalue operand's block if its count fits, and release the spare
 * operands after the computation. Construction and resize accept a shape only if one dimension is
 * 1 and the count is in range. Assignment copies elements into the target's existing block and
 * never changes its shape. Release frees the block but leaves count and bounds, so held() rather
 * than count tells how many elements can be read.
 */
#include "arrays/vector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/exit_program.h"

namespace {

// Binary switches on this value once; each Combine instantiation has its operation fixed at
// compile time, so the loop does not test it per element.
enum class Op { kAdd, kSubtract, kMultiply };

// A Vector's block may go to another object when the Vector holds all its
// elements and is not a declared variable.
bool CanHandOn(const Vector& v, int16_t count) {
  // The count must match because the block is reused at its present size; a released Vector keeps
  // its count, hence the separate test for elements.
  return v.declared != 'y' && v.elements && v.count == count;
}

// Frees an rvalue operand's block once it has been used; a declared
// variable's block stays with it.
void ReleaseSpare(Vector* v) {
  if (v && v->declared != 'y') v->Release();
}

// out may be a or b: each element is read before it is written.
template <Op op>
void Combine(float* out, const float* a, const float* b, int n) {
  for (int k = 0; k < n; ++k) {
    if constexpr (op == Op::kAdd) {
      out[k] = a[k] + b[k];
    } else if constexpr (op == Op::kSubtract) {
      out[k] = a[k] - b[k];
    } else {
      out[k] = a[k] * b[k];
    }
  }
}

// A result with v's rows and cols, first indexes 1, temporary 'y', built on
// `block` (which holds v.count elements).
Vector ResultOn(const Vector& v, std::unique_ptr<float[]> block) {
  // v may already have lost its block to the `block` argument, so only its shape fields are read
  // here.
  Vector result;
  result.setBounds(v.rows, v.cols, 1, 1);
  result.temporary = 'y';
  result.count = v.count;
  result.firstIndex = 1;
  result.elements = std::move(block);
  return result;
}

// The binary operations. spareA / spareB point to the operands that are
// rvalues: the result takes over one of their blocks when it can, and the
// others are released once used.
Vector Binary(Op op, const Vector& a, const Vector& b, Vector* spareA, Vector* spareB) {
  if (op != Op::kMultiply && (a.firstRow != b.firstRow || a.lastRow != b.lastRow)) {
    std::fputs(arrays_msg::kPlusDimensions, stdout);
  }
  // Pointers and held counts are taken before the result is built: a hand-over leaves the operand
  // with a null block and held() 0, while the old pointer still reaches the elements, now owned by
  // result.
  const float* pa = a.elements.get();
  const float* pb = b.elements.get();
  int na = a.held();
  int nb = b.held();
  Vector result = [&] {
    // The left operand's block is preferred. The right one's serves only if its count equals
    // a.count, since the result has a's shape.
    if (spareA && CanHandOn(*spareA, a.count)) return ResultOn(a, std::move(spareA->elements));
    if (spareB && CanHandOn(*spareB, a.count)) return ResultOn(a, std::move(spareB->elements));
    return Vector(a.rows, a.cols, 'y', 1, 1);
  }();
  float* out = result.elements.get();
  int n = result.held();
  // With 5 elements on the left and 3 on the right, common is 3 and elements 3 and 4 are taken
  // from the left operand below. If the result has no storage, n is 0 and nothing is computed.
  int common = std::min({na, nb, n});
  switch (op) {
    case Op::kAdd:
      Combine<Op::kAdd>(out, pa, pb, common);
      break;
    case Op::kSubtract:
      Combine<Op::kSubtract>(out, pa, pb, common);
      break;
    case Op::kMultiply:
      Combine<Op::kMultiply>(out, pa, pb, common);
      break;
  }
  // Beyond the right operand's elements the left operand's values stand.
  int fromLeft = std::min(na, n);
  // When the result took over a's block, the remaining values are already in place.
  if (fromLeft > common && out != pa)
    std::memcpy(out + common, pa + common, (fromLeft - common) * sizeof(float));
  // This is reached when the left operand has a count but no storage: nothing can be read from it,
  // and a new block is uninitialised.
  for (int k = std::max(common, fromLeft); k < n; ++k) out[k] = 0.0f;
  // The operands' blocks are read up to here, so they must not be freed earlier. For an operand
  // whose block was taken over, this does nothing.
  ReleaseSpare(spareA);
  ReleaseSpare(spareB);
  return result;
}

Vector Scale(float s, const Vector& v, Vector* spare) {
  // As in Binary, the pointer and held count must be read before the block can move into the
  // result.
  const float* in = v.elements.get();
  int nv = v.held();
  Vector result = spare && CanHandOn(*spare, v.count) ? ResultOn(v, std::move(spare->elements))
                                                      : Vector(v.rows, v.cols, 'y', 1, 1);
  float* out = result.elements.get();
  int n = result.held();
  int common = std::min(nv, n);
  for (int k = 0; k < common; ++k) out[k] = s * in[k];
  // A v with count 4 but no storage gives a new block of 4 elements, all set to 0 here.
  for (int k = common; k < n; ++k) out[k] = 0.0f;
  ReleaseSpare(spare);
  return result;
}

}  // namespace

Vector::Vector(int16_t rowCount, int16_t colCount, char temporaryFlag, int16_t firstRowIndex,
               int16_t firstColIndex) {
  temporary = temporaryFlag;
  if (rowCount != 1 && colCount != 1) {
    std::fputs(arrays_msg::kShapeNotVector, stdout);
    return;
  }
  // One dimension is 1, so this equals the other: 1 x 7 and 7 x 1 both give 7, and 0 x 1 gives an
  // accepted count of 0. The sum is formed in int, so it cannot overflow before the range test.
  int n = rowCount + colCount - 1;
  if (n < 0 || n > kMaxCount) {
    std::printf(arrays_msg::kIllegalCount, n);
    return;
  }
  if (n > 0) {
    elements.reset(ArrayAllocate<float>(n));
    if (!elements) {
      std::fputs(arrays_msg::kOutOfMemory, stdout);
      return;
    }
  }
  // Shape and count are set only after every check has passed, so a refused Vector keeps its
  // default shape.
  setBounds(rowCount, colCount, firstRowIndex, firstColIndex);
  count = static_cast<int16_t>(n);
  // A column counts from firstRow and a row from firstCol; a 1 x 1 Vector is treated as a column.
  firstIndex = cols == 1 ? firstRow : firstCol;
}

Vector::Vector(const Vector& source) {
  setBounds(source.rows, source.cols, source.firstRow, source.firstCol);
  temporary = source.temporary;
  seq = source.seq;
  name = source.name;
  count = source.count;
  firstIndex = source.firstIndex;
  // The copy of a released source has its shape and count but holds no elements.
  if (!source.elements) return;
  elements.reset(ArrayAllocate<float>(count));
  if (!elements) {
    std::printf(arrays_msg::kCopyOutOfMemory, arrayNumber);
    ExitProgram(1);
  }
  std::copy_n(source.elements.get(), count, elements.get());
}

Vector::Vector(Vector&& source) noexcept {
  setBounds(source.rows, source.cols, source.firstRow, source.firstCol);
  temporary = source.temporary;
  seq = source.seq;
  name = source.name;
  count = source.count;
  firstIndex = source.firstIndex;
  if (!source.elements) return;
  if (source.declared != 'y') {
    // The source keeps its count and bounds, but its held() is now 0.
    elements = std::move(source.elements);
    return;
  }
  // A declared source keeps its block, so this move has to allocate and copy, and running out of
  // memory ends the program.
  elements.reset(ArrayAllocate<float>(count));
  if (!elements) {
    std::printf(arrays_msg::kCopyOutOfMemory, arrayNumber);
    ExitProgram(1);
  }
  std::copy_n(source.elements.get(), count, elements.get());
}

Vector::~Vector() {
  // The elements member is destroyed only after this body, so the block still exists while Unbind
  // reports its address.
  if (declared == 'y') Unbind(elements.get());
}

Vector& Vector::operator=(const Vector& source) {
  assign(source, nullptr);
  return *this;
}

Vector& Vector::operator=(Vector&& source) {
  assign(source, &source);
  return *this;
}

void Vector::assign(const Vector& source, Vector* spare) {
  // The target gets a new array number on every assignment, even when it is assigned to itself.
  arrayNumber = NextArrayNumber();
  if (&source == this) return;
  // A declared variable's storage stays with it even when it is an rvalue.
  if (spare && spare->declared == 'y') spare = nullptr;
  // A target without storage holds no elements, so nothing is copied.
  int n = std::min(held(), source.held());
  // n above 0 means that both sides have storage. A target of 5 given a source of 3 has elements 0
  // to 2 replaced, in the same block as before.
  if (n > 0) std::memmove(elements.get(), source.elements.get(), n * sizeof(float));
  if (spare) spare->Release();
}

void Vector::Release() {
  // Count and bounds stay, so allocateElements can later restore storage of the same size.
  elements.reset();
}

int Vector::resize(int16_t rowCount, int16_t colCount, int16_t firstRowIndex,
                   int16_t firstColIndex) {
  // Existing elements are never discarded here; the caller must Release first.
  if (elements) {
    std::fputs(arrays_msg::kResizeWithContent, stdout);
    return -1;
  }
  if (rowCount != 1 && colCount != 1) {
    std::fputs(arrays_msg::kShapeNotVector, stdout);
    return -1;
  }
  int n = rowCount + colCount - 1;
  if (n < 0 || n > kMaxCount) {
    std::printf(arrays_msg::kIllegalCount, n);
    return -1;
  }
  setBounds(rowCount, colCount, firstRowIndex, firstColIndex);
  // allocateElements takes its size from count, so the shape has to be set before the call.
  count = static_cast<int16_t>(n);
  firstIndex = cols == 1 ? firstRow : firstCol;
  if (allocateElements() != 0) {
    std::printf(arrays_msg::kResizeOutOfMemory, arrayNumber);
    ExitProgram(1);
  }
  return 0;
}

int Vector::allocateElements() {
  // A count of 0 is a success without storage, so resize can return 0 for a Vector that still
  // cannot be indexed.
  if (count <= 0) return 0;
  elements.reset(ArrayAllocate<float>(count));
  if (!elements) return -1;
  std::fill_n(elements.get(), count, 0.0f);
  return 0;
}

int Vector::readFromFile(const char* fileName) {
  // Without storage held() is 0: the file is still opened, but no number is stored.
  return ReadArrayFile(fileName, elements.get(), held());
}

int16_t Vector::fill(float value) {
  if (elements) std::fill_n(elements.get(), count, value);
  return count;
}

float Vector::sum(int16_t first, int16_t last) const {
  int lo = 0;
  // Without storage hi is -1, so the loop below does not run and the sum is 0.
  int hi = held() - 1;
  if (first != 0 || last != 0) {
    if (rows == 1) {
      if (first < firstCol || first > lastCol || last < firstCol || last > lastCol) {
        std::printf(arrays_msg::kSumColumns, first, last);
        return 0.0f;
      }
      // Indexes become block positions: with firstCol 1, the range 2 to 4 covers positions 1 to 3.
      // If last lies before first, the loop does not run and the sum is 0.
      lo = first - firstCol;
      hi = last - firstCol;
    } else {
      if (first < firstRow || first > lastRow || last < firstRow || last > lastRow) {
        std::printf(arrays_msg::kSumRows, first, last);
        return 0.0f;
      }
      lo = first - firstRow;
      hi = last - firstRow;
    }
    // A released Vector still has valid bounds, so a range can pass the tests above with no block
    // to read.
    if (!elements) return 0.0f;
  }
  // Adding in double and rounding once at the end loses less than a running float sum.
  double total = 0.0;
  for (int k = lo; k <= hi; ++k) total += elements[k];
  return static_cast<float>(total);
}

int16_t Vector::checkedPosition(int16_t index) const {
  // This test comes first because a released Vector keeps its bounds, so an index could pass the
  // range tests below although there is no block.
  if (!elements) ArrayFatal("%s", arrays_msg::kDeletedVector);
  if (cols == 1) {
    if (index < firstRow || index > lastRow) ArrayFatal(arrays_msg::kVectorColumnIndex, index);
    return static_cast<int16_t>(index - firstRow);
  }
  if (index < firstCol || index > lastCol) ArrayFatal(arrays_msg::kVectorRowIndex, index);
  return static_cast<int16_t>(index - firstCol);
}

// Each overload passes the address of its rvalue operands as spares, whose blocks Binary may take
// over or release; lvalue operands get null and keep their blocks.
Vector operator+(const Vector& a, const Vector& b) {
  return Binary(Op::kAdd, a, b, nullptr, nullptr);
}
Vector operator+(Vector&& a, const Vector& b) {
  return Binary(Op::kAdd, a, b, &a, nullptr);
}
Vector operator+(const Vector& a, Vector&& b) {
  return Binary(Op::kAdd, a, b, nullptr, &b);
}
Vector operator+(Vector&& a, Vector&& b) {
  return Binary(Op::kAdd, a, b, &a, &b);
}
Vector operator-(const Vector& a, const Vector& b) {
  return Binary(Op::kSubtract, a, b, nullptr, nullptr);
}
Vector operator-(Vector&& a, const Vector& b) {
  return Binary(Op::kSubtract, a, b, &a, nullptr);
}
Vector operator-(const Vector& a, Vector&& b) {
  return Binary(Op::kSubtract, a, b, nullptr, &b);
}
Vector operator-(Vector&& a, Vector&& b) {
  return Binary(Op::kSubtract, a, b, &a, &b);
}
Vector operator*(const Vector& a, const Vector& b) {
  return Binary(Op::kMultiply, a, b, nullptr, nullptr);
}
Vector operator*(Vector&& a, const Vector& b) {
  return Binary(Op::kMultiply, a, b, &a, nullptr);
}
Vector operator*(const Vector& a, Vector&& b) {
  return Binary(Op::kMultiply, a, b, nullptr, &b);
}
Vector operator*(Vector&& a, Vector&& b) {
  return Binary(Op::kMultiply, a, b, &a, &b);
}
Vector operator*(float s, const Vector& v) {
  return Scale(s, v, nullptr);
}
Vector operator*(float s, Vector&& v) {
  return Scale(s, v, &v);
}
