// The regression coefficient files and the table they fill.
//
// "heart.dim" (text):
//   line 1          number of equations
//   line 2, 3, ...  one per equation: its type letter followed directly by its
//                   coefficient count, e.g. "s3" or "x5"
//   Only the first 19 characters of a line count; the rest of a longer line is
//   skipped. Lines after the last equation's are ignored.
//
// "heart.dat" (text), one block per equation in the order of "heart.dim":
//   heading         first word: the equation's name (its dependent variable)
//   coeff line      first word exactly "coeff"
//   coefficients    n numbers over as many lines as needed; the rest of the
//                   last one is skipped
//   type 's' only:  up to and past the next '=', rho (rest of line skipped);
//                   up to and past the next '=', SEE (rest of line skipped);
//                   one heading line; the n x n draw matrix row by row
// Words are separated by white space; blank lines before a word are passed
// over. Numbers are read with the tolerant scanner NextFloat.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/offset_arrays.h"
#include "base/scanners.h"

// The regression equations' coefficients. Equations are numbered from 0 in
// file order; coefficient position 0 is the first.
struct CoefficientTable {
  int16_t equationCount = 0;
  std::vector<char> equationTypes;  // 's': carries rho, SEE and a draw matrix
  std::vector<int16_t> coefficientCounts;
  std::vector<std::vector<float>> coefficients;
  std::vector<float> rho;
  std::vector<float> SEE;
  std::vector<std::string> equationNames;
};

// Reads "heart.dim" from `file`: sets the count, the types and the coefficient
// counts and sizes rho, SEE and the names, but not the coefficient arrays
// (AllocateCoefficients). Returns false with a message in *err for a count
// that is missing or out of range and for a file with fewer equation lines
// than its count.
bool ReadDimensionsFrom(FILE* file, CoefficientTable* table, std::string* err);

// Gives every equation its coefficient array, all zeros.
void AllocateCoefficients(CoefficientTable* table);

// An n x n draw matrix indexed 0..n-1 by 0..n-1, owning its storage.
class DrawMatrix {
 public:
  DrawMatrix() = default;
  ~DrawMatrix() { Free(); }
  DrawMatrix(const DrawMatrix&) = delete;
  DrawMatrix& operator=(const DrawMatrix&) = delete;
  DrawMatrix(DrawMatrix&& other) noexcept
      : m(std::exchange(other.m, RealMatrix())), n(std::exchange(other.n, int16_t{0})) {}
  DrawMatrix& operator=(DrawMatrix&& other) noexcept {
    if (this != &other) {
      Free();
      m = std::exchange(other.m, RealMatrix());
      n = std::exchange(other.n, int16_t{0});
    }
    return *this;
  }

  // Allocates n x n reals; false when there is no memory (n <= 0 allocates nothing).
  bool Allocate(int16_t size);
  void Free();

  RealMatrix m;
  int16_t n = 0;
};

// One block of "heart.dat" as read.
struct HeartBlock {
  std::string name;
  std::vector<float> coefficients;
  float rho = 0.0f;
  float SEE = 0.0f;
  DrawMatrix matrix;  // type 's' only
};

// Reads the blocks of "heart.dat" from an open file (not owned), in order.
class HeartReader {
 public:
  explicit HeartReader(FILE* file) : file_(file) {}

  // Rewinds the file for a new reading from the first block.
  void Restart();

  // Reads the block of equation `index` of `table`. Returns false with the
  // message in *err (empty when the draw matrix could not be allocated) for a
  // coeff line with another word and for a file that ends inside the block.
  bool ReadBlock(const CoefficientTable& table, int16_t index, HeartBlock* block, std::string* err);

 private:
  bool Fill();
  int Peek();
  int Get();
  bool SkipLine();
  bool SkipPast(char c);
  bool Word(std::string* word);
  bool Number(float* value);

  FILE* file_;
  char line_[kScanLineSize] = {};
  int16_t position_ = 0;
};

// Writes one equation's block in the layout of "heart.dat": the name, the
// coeff line, `coefficients` three to a line and, for type 's', rho, SEE, a
// heading line and the draw matrix from `fromFile`.
void WriteHeartBlock(FILE* out, char type, const std::string& name,
                     const std::vector<float>& coefficients, const HeartBlock& fromFile);
