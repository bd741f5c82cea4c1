/*
 * Checks Vector from construction through indexing, sums, arithmetic, assignment and copying to
 * reading from a file. Much of it concerns who owns the element block: the tests compare block
 * addresses and allocation counts to show when an operation reuses a temporary's block, copies, or
 * releases its source. Printed messages are compared in full, because several operations report a
 * problem and still return a result. Paths that end the program are run as death tests. The file
 * tests use a temporary folder.
 */
#include "arrays/vector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using testing::ExitedWithCode;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// A column (or, with row = true, a row) Vector holding values from index first.
Vector Make(std::initializer_list<float> values, int16_t first = 1, bool row = false) {
  // The same first value is passed as first row and first column, so the index loop below works
  // for a column and a row alike.
  int16_t n = static_cast<int16_t>(values.size());
  Vector v(row ? 1 : n, row ? n : 1, 'n', first, first);
  int16_t i = first;
  for (float x : values) v[i++] = x;
  return v;
}

// Reads the block in storage order, so expected lists need no regard for the first index or the
// orientation.
std::vector<float> Values(const Vector& v) {
  return std::vector<float>(v.elements.get(), v.elements.get() + v.held());
}

// The counter runs on across tests, so only the difference between two readings means anything.
int64_t Blocks() {
  return TheArrayAllocationHooks().blocks;
}

TEST(VectorShape, ConstructorAcceptsVectorShapesAndRefusesOthers) {
  struct Case {
    int16_t rows, cols, firstRow, firstCol;
    int16_t count, firstIndex, lastRow, lastCol;
    const char* printed;
  };
  // A column is indexed from firstRow and a row from firstCol: the 1x8 case with firstCol 5 runs
  // from 5 to 5 + 8 - 1 = 12. 16000 elements are accepted and 16001 refused. A 0x1 shape is
  // accepted without elements and has last row 1 + 0 - 1 = 0, whereas 0x0 is refused because
  // neither dimension is 1.
  const Case cases[] = {
      {26, 1, 1, 1, 26, 1, 26, 1, ""},
      {1, 26, 1, 1, 26, 1, 1, 26, ""},
      {8, 1, 0, 3, 8, 0, 7, 3, ""},
      {1, 8, 3, 5, 8, 5, 3, 12, ""},
      {16000, 1, 1, 1, 16000, 1, 16000, 1, ""},
      {1, 1, 1, 1, 1, 1, 1, 1, ""},
      {0, 1, 1, 1, 0, 1, 0, 1, ""},
      // Refused shapes leave the default state: no shape, no elements.
      {16001, 1, 1, 1, 0, 0, 0, 0, "16001is an illegal number of elements for a Vector.\n"},
      {1, -5, 1, 1, 0, 0, 0, 0, "-5is an illegal number of elements for a Vector.\n"},
      {3, 4, 1, 1, 0, 0, 0, 0, "Either the number of rows or the number of columns must be 1.\n"},
      {0, 0, 1, 1, 0, 0, 0, 0, "Either the number of rows or the number of columns must be 1.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols);
    CaptureStdout();
    Vector v(c.rows, c.cols, 'y', c.firstRow, c.firstCol);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    EXPECT_EQ(v.count, c.count);
    EXPECT_EQ(v.firstIndex, c.firstIndex);
    EXPECT_EQ(v.lastRow, c.lastRow);
    EXPECT_EQ(v.lastCol, c.lastCol);
    EXPECT_EQ(v.elements != nullptr, c.count > 0);
    EXPECT_EQ(v.seq, -1);
    EXPECT_EQ(v.declared, 'n');
    EXPECT_EQ(v.temporary, 'y');
    // A message marks a refused shape, for which both dimensions must have gone back to 0.
    if (c.printed[0] != '\0') {
      EXPECT_EQ(v.rows + v.cols, 0);
    }
  }
}

TEST(VectorShape, OutOfMemoryInShapeConstructorLeavesNoStorage) {
  // This failure is survivable, so the test runs in the process itself and not in a child. The
  // hook must go back to -1 afterwards, or later allocations would fail too.
  TheArrayAllocationHooks().failAfter = 0;
  CaptureStdout();
  Vector v(5, 1);
  EXPECT_EQ(GetCapturedStdout(), "Out of memory.\n");
  TheArrayAllocationHooks().failAfter = -1;
  EXPECT_EQ(v.elements, nullptr);
  EXPECT_EQ(v.count, 0);
}

TEST(VectorShape, ResizeShapesOnlyAnEmptyVector) {
  Vector v;
  // A row of six from column 0 has the indexes 0 to 5.
  EXPECT_EQ(v.resize(1, 6, 1, 0), 0);
  EXPECT_EQ(v.count, 6);
  EXPECT_EQ(v.firstIndex, 0);
  EXPECT_EQ(v.lastCol, 5);
  EXPECT_EQ(Values(v), std::vector<float>(6, 0.0f));
  // The marker in the last element shows that the refused resize below leaves the contents alone.
  v[5] = 2.0f;

  struct Case {
    int16_t rows, cols;
    const char* printed;
  };
  const Case refused[] = {
      {4, 1, "Cannot resize a Vector with content.\n"},
  };
  for (const Case& c : refused) {
    CaptureStdout();
    EXPECT_EQ(v.resize(c.rows, c.cols, 1, 1), -1);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
  }
  EXPECT_EQ(v.count, 6);
  EXPECT_EQ(v[5], 2.0f);

  // A refused shape leaves the Vector empty and still open to a valid resize. The same object
  // therefore serves for both bad shapes and then for the 3x1 resize.
  Vector empty;
  const Case bad_shapes[] = {
      {2, 3, "Either the number of rows or the number of columns must be 1.\n"},
      {16001, 1, "16001is an illegal number of elements for a Vector.\n"},
  };
  for (const Case& c : bad_shapes) {
    SCOPED_TRACE(c.rows);
    CaptureStdout();
    EXPECT_EQ(empty.resize(c.rows, c.cols, 1, 1), -1);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.rows, 0);
  }
  // A column resize takes firstRow as its first index.
  EXPECT_EQ(empty.resize(3, 1, 4, 9), 0);
  // Three elements from index 4 end at 6. The 9 passed as first column has no influence on the
  // index of a column.
  EXPECT_EQ(empty.firstIndex, 4);
  EXPECT_EQ(empty[6], 0.0f);
}

// Messages on standard output are sent to standard error in the child so that
// the death test can match them.
TEST(VectorShapeDeathTest, AllocationFailuresInCopyAndResizeEndTheProgram) {
  Vector a = Make({1, 2, 3});
  // Both Vectors are built before the next number is worked out, since each construction uses one
  // up.
  Vector empty;
  // The next array number goes to the copy; resize reports the Vector's own.
  std::string copy_number = std::to_string(NextArrayNumber() + 1);
  // The child sends its standard output to standard error and makes the next allocation fail. The
  // hook and the number counter change only in the child, so the second death test starts from the
  // parent's unchanged state.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TheArrayAllocationHooks().failAfter = 0;
        Vector b(a);
      },
      ExitedWithCode(1), "^Out of memory trying to create Vector" + copy_number + "\\.\n$");
  // Here the message carries the number the empty Vector already has, because a resize creates no
  // new array.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TheArrayAllocationHooks().failAfter = 0;
        empty.resize(4, 1, 1, 1);
      },
      ExitedWithCode(1),
      "^Out of memory trying to resize Vector" + std::to_string(empty.arrayNumber) + "\\.\n$");
}

TEST(VectorAccess, IndexesWithinBoundsReachTheirElements) {
  Vector col(26, 1, 'n', 1, 1);
  for (int16_t i = 1; i <= 26; ++i) col[i] = i;
  EXPECT_EQ(col.elements[0], 1.0f);
  EXPECT_EQ(col.elements[25], 26.0f);
  // Three elements from index 5 have the indexes 5 to 7, although the block itself starts at
  // position 0.
  Vector row = Make({7, 8, 9}, 5, true);
  EXPECT_EQ(row[5], 7.0f);
  EXPECT_EQ(row[7], 9.0f);
  EXPECT_EQ(row.getRows(), 1);
  const Vector& c = row;
  EXPECT_EQ(c[6], 8.0f);
}

TEST(VectorAccessDeathTest, BadIndexesEndTheProgramWithTheMessage) {
  Vector col(26, 1, 'n', 1, 1);
  Vector row(1, 4, 'n', 5, 5);
  Vector released(3, 1);
  released.Release();
  Vector never;
  struct Case {
    Vector* v;
    int16_t index;
    const char* stderr_regex;
  };
  // The bad indexes lie directly beside the bounds: 1 to 26 for the column and 5 to 8 for the row.
  // The column message starts with a capital and the row message does not, and the patterns are
  // case-sensitive. Index 1 suits the released Vector's old shape, so it is the lack of elements
  // that is reported.
  const Case cases[] = {
      {&col, 0, "^Illegal Vector index: 0\n$"},
      {&col, 27, "^Illegal Vector index: 27\n$"},
      {&row, 4, "^illegal Vector index: 4\n$"},
      {&row, 9, "^illegal Vector index: 9\n$"},
      {&released, 1, "^Error: Reference to a deleted Vector.\n$"},
      {&never, 0, "^Error: Reference to a deleted Vector.\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EXIT((*c.v)[c.index] = 1.0f, ExitedWithCode(1), c.stderr_regex);
  }
}

TEST(VectorSum, SumsARangeOrAllElements) {
  Vector col = Make({1, 2, 3, 4, 5, 6});
  Vector row = Make({1, 2, 3, 4}, 3, true);
  struct Case {
    const Vector* v;
    int16_t first, last;
    float sum;
    const char* printed;
  };
  // The pair 0, 0 asks for all elements, even in the row whose indexes run from 3 to 6. A 0 with
  // another last index is an ordinary bad index. A reversed range within the bounds, such as 5, 3,
  // gives 0 without a message. Indexes 3 to 5 of the column give 3 + 4 + 5 = 12.
  const Case cases[] = {
      {&col, 0, 0, 21, ""},
      {&col, 3, 5, 12, ""},
      {&col, 6, 6, 6, ""},
      {&col, 5, 3, 0, ""},
      {&col, 0, 5, 0, "Illegal row indexes in Vector sum() function.  0,5\n"},
      {&col, 1, 7, 0, "Illegal row indexes in Vector sum() function.  1,7\n"},
      {&row, 3, 4, 3, ""},
      {&row, 0, 0, 10, ""},
      {&row, 1, 4, 0, "Illegal column indexes in Vector sum() function. 1,4\n"},
      {&row, 3, 7, 0, "Illegal column indexes in Vector sum() function. 3,7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.last);
    CaptureStdout();
    EXPECT_EQ(c.v->sum(c.first, c.last), c.sum);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
  }
  // The sum is accumulated in double precision.
  Vector big(1, 3);
  // Floats near 1.0e8 lie 8 apart, so adding 1 in single precision would be lost and the sum would
  // come out as 0. Double precision keeps the 1.
  big.elements[0] = 1.0e8f;
  big.elements[1] = 1.0f;
  big.elements[2] = -1.0e8f;
  EXPECT_EQ(big.sum(), 1.0f);
  EXPECT_EQ(Vector().sum(), 0.0f);
}

TEST(VectorFill, SetsEveryElementAndReturnsCount) {
  Vector v(1, 4);
  EXPECT_EQ(v.fill(2.5f), 4);
  EXPECT_EQ(Values(v), std::vector<float>(4, 2.5f));
}

TEST(VectorArithmetic, ResultsAreTemporariesFromIndexOne) {
  // The operands start at index 5 so that the results, which start at 1, show that the numbering
  // begins anew.
  Vector a = Make({1, 2, 3}, 5);
  Vector b = Make({10, 20, 30}, 5);
  // Results from index 1 combined with operands from index 5 print the
  // dimension message; the values are still computed.
  CaptureStdout();
  struct Case {
    const char* what;
    Vector result;
    std::vector<float> values;
  };
  // The expressions run while this array is built, so the capture has to start before it. The two
  // messages come from the subtractions (a + b) - a and a - (b + b), where one operand starts at 1
  // and the other at 5. Subtraction prints the text that names the + operator.
  Case cases[] = {
      {"a + b", a + b, {11, 22, 33}},
      {"a - b", a - b, {-9, -18, -27}},
      {"b * a", b * a, {10, 40, 90}},
      {"2 * a", 2.0f * a, {2, 4, 6}},
      {"(a + b) - a", a + b - a, {10, 20, 30}},
      {"3 * (a * b)", 3.0f * (a * b), {30, 120, 270}},
      {"a - (b + b)", a - (b + b), {-19, -38, -57}},
  };
  EXPECT_EQ(GetCapturedStdout(),
            "Vector dimensions do not match in + operator.\n"
            "Vector dimensions do not match in + operator.\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Values(c.result), c.values);
    EXPECT_EQ(c.result.firstRow, 1);
    EXPECT_EQ(c.result.firstCol, 1);
    EXPECT_EQ(c.result.lastRow, 3);
    EXPECT_EQ(c.result.firstIndex, 1);
    EXPECT_EQ(c.result.temporary, 'y');
    EXPECT_EQ(c.result[1], c.values[0]);
  }
  // Named operands keep their values and storage.
  EXPECT_EQ(Values(a), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(Values(b), (std::vector<float>{10, 20, 30}));
}

TEST(VectorArithmetic, UnequalOperandsComputeOverTheCommonPart) {
  const char* kMismatch = "Vector dimensions do not match in + operator.\n";
  Vector long5 = Make({1, 2, 3, 4, 5});
  Vector short3 = Make({10, 20, 30});
  Vector row5 = Make({10, 20, 30, 40, 50}, 1, true);
  Vector row3 = Make({10, 20, 30}, 1, true);
  Vector from2 = Make({10, 20, 30, 40, 50}, 2);
  struct Case {
    const char* what;
    const Vector* a;
    char op;
    const Vector* b;
    std::vector<float> values;
    const char* printed;
  };
  // The result has the left operand's shape: 5 + 3 keeps the 4 and 5 that have no partner, while 3
  // + 5 drops the right operand's tail. Multiplication prints no message. Two rows of different
  // length pass silently because both have first and last row 1, and a column and a row of equal
  // count do not, as their last rows are 5 and 1.
  const Case cases[] = {
      // The left operand's elements stand where the right one has none.
      {"5 + 3", &long5, '+', &short3, {11, 22, 33, 4, 5}, kMismatch},
      {"5 - 3", &long5, '-', &short3, {-9, -18, -27, 4, 5}, kMismatch},
      {"5 * 3", &long5, '*', &short3, {10, 40, 90, 4, 5}, ""},
      {"3 + 5", &short3, '+', &long5, {11, 22, 33}, kMismatch},
      // Only firstRow and lastRow are compared for the message.
      {"col + row", &long5, '+', &row5, {11, 22, 33, 44, 55}, kMismatch},
      {"row 5 + row 3", &row5, '+', &row3, {20, 40, 60, 40, 50}, ""},
      {"first 1 + first 2", &long5, '+', &from2, {11, 22, 33, 44, 55}, kMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureStdout();
    // The operands are reached through const pointers, so no operand's block can be taken over and
    // the Vectors can serve in several cases.
    Vector r = c.op == '+' ? *c.a + *c.b : c.op == '-' ? *c.a - *c.b : *c.a * *c.b;
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    EXPECT_EQ(Values(r), c.values);
    EXPECT_EQ(r.rows, c.a->rows);
    EXPECT_EQ(r.cols, c.a->cols);
  }
  // A temporary on the right of a different count is not taken over.
  CaptureStdout();
  // The temporary has room for three elements only, so the result needs a block for five: 1 + 20 =
  // 21 at the front and the left operand's 4 and 5 at the end.
  Vector r = long5 + (short3 + short3);
  GetCapturedStdout();
  EXPECT_EQ(Values(r), (std::vector<float>{21, 42, 63, 4, 5}));
}

TEST(VectorArithmetic, ChainsAllocateOneBlockForTheWholeExpression) {
  Vector a = Make({1, 2, 3, 4});
  Vector b = Make({10, 20, 30, 40});
  Vector c = Make({100, 200, 300, 400});
  Vector d = Make({1000, 2000, 3000, 4000});
  struct Case {
    const char* what;
    // Each expression sits in a function so that it is evaluated between the two counter readings.
    // The lambdas capture nothing, which lets them convert to a plain function pointer.
    Vector (*build)(const Vector&, const Vector&, const Vector&, const Vector&);
    std::vector<float> values;
  };
  const Case cases[] = {
      {"a + b + c + d",
       [](const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
         return a + b + c + d;
       },
       {1111, 2222, 3333, 4444}},
      {"a + (b + (c - d))",
       [](const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
         return a + (b + (c - d));
       },
       {-889, -1778, -2667, -3556}},
      {"2 * (a + b) * c",
       [](const Vector& a, const Vector& b, const Vector& c, const Vector&) {
         return 2.0f * (a + b) * c;
       },
       {2200, 8800, 19800, 35200}},
      {"(a * b) + (c * d)",
       [](const Vector& a, const Vector& b, const Vector& c, const Vector& d) {
         return a * b + c * d;
       },
       // Two products are two intermediate results.
       {100010, 400040, 900090, 1600160}},
  };
  // The entries follow the order of cases. A chain allocates for its first result, and the later
  // steps work in that block, even when the temporary stands on the right as in a + (b + (c - d)).
  // In a * b + c * d both products have named operands, so each needs a block, and the sum reuses
  // one of them.
  const int64_t expected_blocks[] = {1, 1, 1, 2};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    int64_t before = Blocks();
    Vector r = cases[i].build(a, b, c, d);
    EXPECT_EQ(Blocks() - before, expected_blocks[i]);
    EXPECT_EQ(Values(r), cases[i].values);
  }
}

TEST(VectorArithmetic, TheTemporaryBlockIsHandedOnAndReleasedAtOnce) {
  Vector a = Make({1, 2});
  Vector b = Make({3, 4});
  Vector c = Make({5, 6});
  Vector t = a + b;
  // The address is saved first because t gives up its block in the next statement.
  const float* block = t.elements.get();
  Vector r = std::move(t) + c;
  EXPECT_EQ(r.elements.get(), block);
  EXPECT_EQ(t.elements, nullptr);
  // Both operands consumed: the left one's block goes on, the right one's is freed.
  Vector u = a + b;
  Vector w = c + c;
  const float* left = u.elements.get();
  Vector s = std::move(u) + std::move(w);
  EXPECT_EQ(s.elements.get(), left);
  EXPECT_EQ(w.elements, nullptr);
  // Checks that freeing the right block did not come before its values were used: (1 + 3) + (5 +
  // 5) = 14 and (2 + 4) + (6 + 6) = 18.
  EXPECT_EQ(Values(s), (std::vector<float>{14, 18}));
  // A named object marked temporary is not emptied by an operation.
  Vector named = Make({1, 1});
  // The operand is still an lvalue in the sum below, and the mark alone does not allow its block
  // to be taken.
  named.temporary = 'y';
  Vector sum = named + a;
  EXPECT_NE(named.elements, nullptr);
}

TEST(VectorAssignment, CopiesTheCommonPartIntoTheTargetsOwnBlock) {
  std::vector<float> thirty(30);
  for (int i = 0; i < 30; ++i) thirty[i] = 100.0f + i;
  Vector src30(30, 1);
  std::copy(thirty.begin(), thirty.end(), src30.elements.get());
  Vector src20(1, 20, 'n', 1, 1);
  std::copy_n(thirty.begin(), 20, src20.elements.get());

  // Room for 26 elements lies between the two source sizes, so one source is cut off and the other
  // leaves a tail.
  Vector target(26, 1);
  target.fill(-1.0f);
  const float* block = target.elements.get();
  target = src30;
  EXPECT_EQ(Values(target), std::vector<float>(thirty.begin(), thirty.begin() + 26));
  // Both sources begin with the same values. Without this refill, the last six elements would
  // still hold 120 to 125 from src30, and an untouched tail could not be told from a copied one.
  target.fill(-1.0f);
  // A 1x20 row goes into a 26x1 column by position. Elements 0 to 19 are replaced, the other six
  // stay at -1, and the target remains a column of 26.
  target = src20;
  std::vector<float> expected(thirty.begin(), thirty.begin() + 20);
  expected.resize(26, -1.0f);
  EXPECT_EQ(Values(target), expected);
  EXPECT_EQ(target.elements.get(), block);
  EXPECT_EQ(target.rows, 26);

  // An rvalue source is copied, then released; the target keeps its block.
  int16_t number = target.arrayNumber;
  target = src30 + src30;
  EXPECT_EQ(target.elements.get(), block);
  EXPECT_EQ(target[1], 200.0f);
  EXPECT_NE(target.arrayNumber, number);
  // Only two elements are replaced here. target[3] still holds 102 + 102 = 204 from the assignment
  // before.
  Vector moved = Make({5, 6});
  target = std::move(moved);
  EXPECT_EQ(moved.elements, nullptr);
  EXPECT_EQ(target[2], 6.0f);
  EXPECT_EQ(target[3], 204.0f);
}

TEST(VectorAssignment, AnEmptyTargetCopiesNothing) {
  Vector a = Make({1, 2, 3}, 4, true);
  Vector empty;
  int16_t number = empty.arrayNumber;
  // Assignment does not shape its target. A Vector without elements stays that way until a resize,
  // yet it still takes a new array number.
  empty = a;
  EXPECT_EQ(empty.elements, nullptr);
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.cols, 0);
  EXPECT_NE(empty.arrayNumber, number);

  // An rvalue source is still released.
  Vector t = a + a;
  empty = std::move(t);
  EXPECT_EQ(empty.elements, nullptr);
  EXPECT_EQ(t.elements, nullptr);
}

TEST(VectorAssignment, ADeclaredVariableKeepsItsBlock) {
  Vector declared(3, 1);
  // Marked as declared, the Vector must keep its block through every step below: as the target of
  // a move, as its source, and as a moved operand of a sum.
  declared.declared = 'y';
  declared.fill(0.0f);
  const float* block = declared.elements.get();
  Vector other = Make({1, 2, 3});
  declared = std::move(other);
  EXPECT_EQ(declared.elements.get(), block);
  EXPECT_EQ(declared[3], 3.0f);
  // Moving from a declared variable copies: the directory still holds its block.
  Vector taken(std::move(declared));
  EXPECT_EQ(declared.elements.get(), block);
  EXPECT_NE(taken.elements.get(), block);
  // An ordinary moved operand would hand its block on to the sum. The declared one must still hold
  // its block afterwards.
  Vector sum = std::move(declared) + other;
  EXPECT_EQ(declared.elements.get(), block);
}

TEST(VectorCopy, CopiesShapeNameAndSeqButNotTheDeclaration) {
  Vector v = Make({1, 2, 3}, 0, true);
  v.name = "pce";
  v.seq = 4;
  v.declared = 'y';
  int16_t number = v.arrayNumber;
  // Name and seq go along with the copy, but declared is set back to 'n', so the copy does not
  // count as a declared variable. It has its own array number and its own block with the same
  // values.
  Vector copy(v);
  EXPECT_NE(copy.arrayNumber, number);
  EXPECT_EQ(copy.name, "pce");
  EXPECT_EQ(copy.seq, 4);
  EXPECT_EQ(copy.declared, 'n');
  EXPECT_EQ(copy.firstCol, 0);
  EXPECT_EQ(copy.count, 3);
  EXPECT_NE(copy.elements, v.elements);
  EXPECT_EQ(Values(copy), Values(v));
  // A named temporary is copied, not emptied.
  Vector t = Make({4, 5});
  // The mark is copied like the other fields, but it does not turn the copy into a move, so t
  // keeps its elements.
  t.temporary = 'y';
  Vector c2(t);
  EXPECT_NE(t.elements, nullptr);
  EXPECT_EQ(c2.temporary, 'y');
}

TEST(ArrayNumber, EveryConstructionAndVectorAssignmentTakesANumber) {
  Vector a;
  Vector b(3, 1);
  // The subtraction is done in int. Casting back to int16_t keeps the difference at 1 even where
  // the numbers wrap from 32767 to -32768.
  EXPECT_EQ(static_cast<int16_t>(b.arrayNumber - a.arrayNumber), 1);
  int16_t next = NextArrayNumber();
  EXPECT_EQ(static_cast<int16_t>(next - b.arrayNumber), 1);
  // The assignment uses up exactly one number, which goes to the target, even though the source
  // has no elements.
  b = a;
  EXPECT_EQ(static_cast<int16_t>(b.arrayNumber - next), 1);
}

// Each test works in a fresh temporary folder of its own.
using VectorFileTest = TempDirTest;

TEST_F(VectorFileTest, ReadsNumbersOverLines) {
  struct Case {
    std::string text;
    std::vector<float> values;
    const char* errors;
  };
  // A bare exponent counts as a number with mantissa 1, so "-3 e+2" gives -3 and 100, while the
  // letters e in the title have no digits and give nothing. Commas and semicolons separate
  // numbers, and blank lines are passed over. In the case with 238 leading spaces, the 7 and 8 far
  // along the first line must be read as well as the 9 on the second.
  const Case cases[] = {
      // The scan starts on the first line; a line of text before the numbers
      // serves as a title.
      {"Spread over sectors\n1 2.5\n-3 e+2\n.5\n", {1, 2.5f, -3, 100, 0.5f}, ""},
      {"1 2 3 4 5", {1, 2, 3, 4, 5}, ""},
      {"1 2 3\n", {1, 2, 3, -1, -1}, "Out of data in spread.dat.\n"},
      {"\n0.1,0.2;0.3 0.4 0.5 0.6 0.7", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, ""},
      // A long first line is read in buffer-sized pieces too.
      {std::string(238, ' ') + "7 8\n9\n", {7, 8, 9, -1, -1}, "Out of data in spread.dat.\n"},
      {"shares\n  7   \n\n 8\n", {7, 8, -1, -1, -1}, "Out of data in spread.dat.\n"},
      {"", {-1, -1, -1, -1, -1}, "Out of data in spread.dat.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("spread.dat", c.text);
    Vector v(5, 1);
    // The -1 marks elements the file did not supply. Running out of data is reported on standard
    // error, but the call still returns 0 and leaves these elements unchanged.
    v.fill(-1.0f);
    CaptureStderr();
    // Standard output is captured but not compared; only the text on standard error is checked.
    CaptureStdout();
    EXPECT_EQ(v.readFromFile("spread.dat"), 0);
    GetCapturedStdout();
    EXPECT_EQ(GetCapturedStderr(), c.errors);
    EXPECT_EQ(Values(v), c.values);
  }
}

TEST_F(VectorFileTest, MissingFileIsReported) {
  Vector v(5, 1);
  CaptureStderr();
  // A file that cannot be opened gives -1, unlike a file that is merely too short, which gives 0.
  EXPECT_EQ(v.readFromFile("absent.dat"), -1);
  EXPECT_EQ(GetCapturedStderr(), "Cannot open absent.dat.\n");
}

}  // namespace
