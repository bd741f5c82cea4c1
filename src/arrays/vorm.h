// vorm: the common base of Vector, Matrix and IVector.
//
// It carries the shape and index bounds of an array and the fields that tie
// it to a declared model variable in the directory of declared variables.
//
// Storage hand-on. An array that is an rvalue (the result of an operation, or
// an object passed with std::move) gives its element storage to the result or
// to the object built from it, and operations free the storage of rvalue
// operands as soon as they have used it. Named objects (lvalues) are never
// emptied, whatever their `temporary` flag, and a declared variable's storage
// is never handed on, because the directory holds on to it. The `temporary`
// flag records what the object was built as ('y' for an operation's result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

// Takes the next serial number from the program-wide counter. The counter
// starts at 0; every construction of an array, every declaration of a model
// variable and every Vector assignment takes a number.
int16_t NextArrayNumber();

// Every element block (the elements of a Vector, an IVector or a Matrix) is
// obtained through ArrayAllocate. The counters let tests see how many blocks an
// expression allocates, and make an allocation fail on purpose.
struct ArrayAllocationHooks {
  int64_t blocks = 0;      // blocks allocated so far
  int64_t failAfter = -1;  // when >= 0: that many more allocations succeed, then all fail
};
ArrayAllocationHooks& TheArrayAllocationHooks();

// Allocates an uninitialised block of n elements of T; nullptr when the
// allocator yields nothing (or a test made it fail).
template <typename T>
T* ArrayAllocate(size_t n) {
  ArrayAllocationHooks& hooks = TheArrayAllocationHooks();
  if (hooks.failAfter == 0) return nullptr;
  if (hooks.failAfter > 0) --hooks.failAfter;
  T* block = new (std::nothrow) T[n];
  if (block) ++hooks.blocks;
  return block;
}

// The directory of declared variables registers itself here, so that an array
// destroyed before it can take its record out of the year transfer.
void SetUnloadObserver(void (*observer)(int16_t seq));
// The same for a declared Vector, whose destruction reports nothing: the
// observer drops every record that points at `block`.
void SetUnbindObserver(void (*observer)(int16_t seq, const float* block));

class vorm {
 public:
  vorm();
  virtual ~vorm() = default;
  vorm(const vorm&) = delete;
  vorm& operator=(const vorm&) = delete;

  // Frees the element storage.
  virtual void Release() {}

  // For a declared variable (seq 0 or more) tells the unload observer, which
  // marks its directory record as no longer loaded and reports it.
  void Unload();
  // For a declared Vector: tells the unbind observer, silently, that `block`
  // is about to go.
  void Unbind(const float* block);

  // Sets rows, cols, the first indexes and the last indexes they imply.
  void setBounds(int16_t rowCount, int16_t colCount, int16_t firstRowIndex, int16_t firstColIndex);

  int16_t arrayNumber;
  int16_t rows = 0;
  int16_t cols = 0;
  int16_t firstRow = 0;
  int16_t firstCol = 0;
  int16_t lastRow = 0;
  int16_t lastCol = 0;
  char temporary = 'n';
  int16_t seq = -1;
  char declared = 'n';
  std::string name;  // empty when the array is not a declared variable
  int16_t lastDataYear = 0;
};

// Vector, Matrix and IVector messages, on the channels given with each.
namespace arrays_msg {
// Standard output.
inline constexpr char kShapeNotVector[] =
    "Either the number of rows or the number of columns must be 1.\n";
inline constexpr char kIllegalCount[] = "%dis an illegal number of elements for a Vector.\n";
inline constexpr char kOutOfMemory[] = "Out of memory.\n";
inline constexpr char kCopyOutOfMemory[] = "Out of memory trying to create Vector%d.\n";
inline constexpr char kResizeWithContent[] = "Cannot resize a Vector with content.\n";
inline constexpr char kResizeOutOfMemory[] = "Out of memory trying to resize Vector%d.\n";
inline constexpr char kSumColumns[] = "Illegal column indexes in Vector sum() function. %d,%d\n";
inline constexpr char kSumRows[] = "Illegal row indexes in Vector sum() function.  %d,%d\n";
inline constexpr char kPlusDimensions[] = "Vector dimensions do not match in + operator.\n";
inline constexpr char kMatrixOutOfMemory[] = "Out of memory on array number %d.\n";
inline constexpr char kColumnScaleDimensions[] = "Vector*matrix dimensions do not match.\n";
inline constexpr char kRowScaleDimensions[] = "Vector*Matrix dimensions do not match.\n";
inline constexpr char kZeroResult[] = "returning a zero Vector.\n";
inline constexpr char kIVectorResizeWithContent[] = "Cannot resize an IVector with content.\n";
inline constexpr char kIVectorResizeOutOfMemory[] = "Out of memory trying to resize IVector%d.\n";
inline constexpr char kIVectorColumnIndex[] =
    "Illegal IVector index: %d . Returned first element.\n";
inline constexpr char kUnload[] = " Unload called.  seq = %d  matcount=%d\n";
// Standard error.
inline constexpr char kCannotOpen[] = "Cannot open %s.\n";
inline constexpr char kOutOfData[] = "Out of data in %s.\n";
inline constexpr char kDeletedVector[] = "Error: Reference to a deleted Vector.\n";
inline constexpr char kVectorColumnIndex[] = "Illegal Vector index: %d\n";
inline constexpr char kVectorRowIndex[] = "illegal Vector index: %d\n";
inline constexpr char kDeletedMatrix[] = "Error: Reference to a deleted Matrix.\n";
inline constexpr char kMatrixRowIndex[] = "illegal Matrix row index: %d.\nreturning first row. \n";
inline constexpr char kMatrixColumnIndex[] = "illegal Matrix column index: %d.\n";
inline constexpr char kDeletedIVector[] = "Error: Reference to a deleted IVector.\n";
inline constexpr char kIVectorRowIndex[] = "illegal IVector index: %d\n";
}  // namespace arrays_msg

// Prints a formatted message on standard error (standard output flushed
// first) and ends the program with exit status 1.
[[noreturn]] void ArrayFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints a formatted message on standard error, standard output flushed first.
void ArrayError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads n numbers from a text file into dest[0..n-1]: the first line is read
// into the line buffer and the scanners continue over further lines (any
// number per line). Returns
// 0 ("Out of data in NAME." on standard error when the numbers run out first;
// the rest of dest keeps its values), or -1 with "Cannot open NAME." on
// standard error.
int ReadArrayFile(const char* fileName, float* dest, int n);
int ReadArrayFile(const char* fileName, int16_t* dest, int n);
