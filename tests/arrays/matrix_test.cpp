/*
 * Checks Matrix storage, indexing, assignment, scaling by a Vector and the unloading of declared
 * matrices. Numbered and Ramp supply values that can be worked out from their position, so a
 * misplaced element or factor shows up in the result. Saved row pointers and the allocation
 * counter tell reused storage from new storage, which values alone cannot. The unload tests change
 * the program-wide matcount and therefore run in a fixture that saves it.
 */
#include "arrays/matrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/declared_vars.h"

namespace {

using testing::ExitedWithCode;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// A rows x cols Matrix with element (i, j) = 100 * i + j.
Matrix Numbered(int16_t rows, int16_t cols, int16_t firstRow = 1, int16_t firstCol = 1) {
  // The loops use the Matrix's own bounds, so the values follow the logical indexes: with first
  // row 0 and first column 5, the top-left element is 5.
  Matrix m(rows, cols, 'n', firstRow, firstCol);
  for (int16_t i = m.firstRow; i <= m.lastRow; ++i)
    for (int16_t j = m.firstCol; j <= m.lastCol; ++j) m[i][j] = 100.0f * i + j;
  return m;
}

// A column Vector of n elements, element k = first + k * step.
Vector Ramp(int16_t n, float first, float step) {
  // Fills by storage position, independent of the first index. With n = 0 the loop writes nothing,
  // which the mismatch test uses as a Vector without elements.
  Vector v(n, 1);
  for (int16_t k = 0; k < n; ++k) v.elements[k] = first + k * step;
  return v;
}

// Goes through the row pointers, so the first indexes do not matter. A Matrix without rows also
// gives true.
bool AllZero(const Matrix& m) {
  for (const float* row : m.rowTable)
    for (int j = 0; j < m.cols; ++j)
      if (row[j] != 0.0f) return false;
  return true;
}

TEST(MatrixShape, ConstructorsSetBoundsAndStorage) {
  // Three rows from 0 end at row 2, and four columns from 2 end at column 5. The 'y' sets
  // temporary, not declared.
  Matrix m(3, 4, 'y', 0, 2);
  EXPECT_EQ(m.lastRow, 2);
  EXPECT_EQ(m.getFirstCol(), 2);
  EXPECT_EQ(m.getLastCol(), 5);
  EXPECT_EQ(m.heldRows(), 3);
  EXPECT_EQ(m.seq, -1);
  EXPECT_EQ(m.declared, 'n');
  EXPECT_EQ(m.temporary, 'y');

  Matrix none;
  EXPECT_EQ(none.rows, 0);
  EXPECT_TRUE(none.rowTable.empty());

  // A copy keeps the bounds and values in rows of its own but drops the name and seq. A Vector
  // copy keeps both.
  Matrix src = Numbered(2, 3, 0, 0);
  src.name = "AM";
  src.seq = 7;
  Matrix copy(src);
  EXPECT_EQ(copy.seq, -1);
  EXPECT_EQ(copy.name, "");
  EXPECT_EQ(copy.firstRow, 0);
  EXPECT_EQ(copy[1][2], 102.0f);
  EXPECT_NE(copy.rowTable[0], src.rowTable[0]);

  // The pointer is saved before the move because src has an empty row table afterwards.
  const float* row0 = src.rowTable[0];
  Matrix moved(std::move(src));
  EXPECT_EQ(moved.rowTable[0], row0);
  EXPECT_TRUE(src.rowTable.empty());
}

TEST(MatrixShapeDeathTest, OutOfMemoryEndsTheProgram) {
  // NextArrayNumber uses up a number itself, so the Matrix built in the child gets the one after
  // it.
  std::string number = std::to_string(NextArrayNumber() + 1);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        TheArrayAllocationHooks().failAfter = 0;
        Matrix m(4, 4);
      },
      ExitedWithCode(1), "^Out of memory on array number " + number + "\\.\n$");
}

// A bad row index is survivable: rows 0 and 27 both give the first row, so column 3 reads 103, the
// value of element (1, 3).
TEST(MatrixAccess, RowOutOfRangeReportsAndYieldsTheFirstRow) {
  Matrix m = Numbered(26, 26);
  const Matrix& c = m;
  struct Case {
    int16_t row;
    float value;  // element (row, 3)
    const char* errors;
  };
  const Case cases[] = {
      {1, 103, ""},
      {26, 2603, ""},
      {0, 103, "illegal Matrix row index: 0.\nreturning first row. \n"},
      {27, 103, "illegal Matrix row index: 27.\nreturning first row. \n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.row);
    CaptureStderr();
    EXPECT_EQ(c[k.row][3], k.value);
    EXPECT_EQ(GetCapturedStderr(), k.errors);
  }
}

TEST(MatrixAccessDeathTest, MissingRowsAndBadColumnsEndTheProgram) {
  Matrix released = Numbered(3, 3);
  released.Release();
  Matrix never;
  // Columns run from 1 to 3, so 4 and 0 are the nearest bad indexes. A bad column ends the
  // program, where a bad row only prints a message.
  Matrix m = Numbered(3, 3, 1, 1);
  EXPECT_EXIT(released[1][1] = 0, ExitedWithCode(1), "^Error: Reference to a deleted Matrix.\n$");
  EXPECT_EXIT(never[0][0] = 0, ExitedWithCode(1), "^Error: Reference to a deleted Matrix.\n$");
  EXPECT_EXIT(m[1][4] = 0, ExitedWithCode(1), "^illegal Matrix column index: 4.\n$");
  EXPECT_EXIT(m[2][0] = 0, ExitedWithCode(1), "^illegal Matrix column index: 0.\n$");
}

TEST(MatrixAssignment, CopiesTheCommonTopLeftPart) {
  Matrix big = Numbered(30, 30);
  Matrix target(26, 26);
  // The -1 fill makes any element that the assignment fails to copy stand out.
  for (float* row : target.rowTable) std::fill_n(row, 26, -1.0f);
  const float* row0 = target.rowTable[0];
  target = big;
  EXPECT_EQ(target[1][1], 101.0f);
  EXPECT_EQ(target[26][26], 2626.0f);
  EXPECT_EQ(target.rowTable[0], row0);

  // A smaller source from other first indexes fills the top-left corner only.
  Matrix small = Numbered(2, 3, 0, 5);
  // Elements are matched by position, not by index. Source element (0, 5) = 5 lands in
  // target[1][1] and (1, 7) = 107 in target[2][3], while target[2][4] lies outside the 2x3 corner
  // and keeps 204 from big.
  target = small;
  EXPECT_EQ(target[1][1], 5.0f);
  EXPECT_EQ(target[2][3], 107.0f);
  EXPECT_EQ(target[2][4], 204.0f);
  EXPECT_EQ(target[3][1], 301.0f);

  // An rvalue source is copied, then released.
  target = std::move(small);
  EXPECT_TRUE(small.rowTable.empty());
  EXPECT_EQ(target.rowTable[0], row0);

  // A target without rows copies nothing and keeps its shape; an rvalue
  // source is still released.
  Matrix empty;
  Matrix t = Numbered(2, 2, 0, 0);
  empty = std::move(t);
  EXPECT_TRUE(empty.rowTable.empty());
  EXPECT_EQ(empty.rows, 0);
  EXPECT_TRUE(t.rowTable.empty());
}

// With the Vector on the right each column gets a factor, with it on the left each row does.
// Factors go by position: columns 4 and 5 are multiplied by 2 and 3. In the combined form element
// (2, 5) becomes 205 * 3 * -1 = -615, and m itself must stay unchanged.
TEST(MatrixScaling, ScalesColumnsAndRows) {
  Matrix m = Numbered(3, 2, 0, 4);  // rows 0..2, columns 4..5
  Vector byCol = Ramp(2, 2, 1);     // 2, 3
  Vector byRow = Ramp(3, 1, -1);    // 1, 0, -1
  Matrix c = m * byCol;
  EXPECT_EQ(c.temporary, 'y');
  EXPECT_EQ(c.firstRow, 0);
  EXPECT_EQ(c.firstCol, 4);
  EXPECT_EQ(c[2][4], 204.0f * 2);
  EXPECT_EQ(c[2][5], 205.0f * 3);
  Matrix r = byRow * m;
  EXPECT_EQ(r[0][5], 5.0f);
  EXPECT_EQ(r[1][4], 0.0f);
  EXPECT_EQ(r[2][4], -204.0f);
  // The flow-matrix form: row scaling of a column scaling.
  Matrix flows = byRow * (m * byCol);
  EXPECT_EQ(flows[2][5], -205.0f * 3);
  EXPECT_EQ(m[2][5], 205.0f);
}

TEST(MatrixScaling, MismatchedSizesGiveAZeroResultWithTheMatrixBounds) {
  Matrix m = Numbered(26, 26, 1, 1);
  struct Case {
    const char* what;
    bool byColumn;
    int16_t n;
    const char* printed;
  };
  // The Vector must have as many elements as the Matrix has columns or rows, here 26. The counts
  // 25, 27 and 0 all miss that.
  const Case cases[] = {
      {"column, 25", true, 25,
       "Vector*matrix dimensions do not match.\nreturning a zero Vector.\n"},
      {"row, 27", false, 27, "Vector*Matrix dimensions do not match.\nreturning a zero Vector.\n"},
      {"row, 0", false, 0, "Vector*Matrix dimensions do not match.\nreturning a zero Vector.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vector v = Ramp(c.n, 1, 1);
    CaptureStdout();
    Matrix r = c.byColumn ? m * v : v * m;
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    EXPECT_EQ(r.rows, 26);
    EXPECT_EQ(r.cols, 26);
    EXPECT_EQ(r.firstRow, 1);
    EXPECT_EQ(r.lastCol, 26);
    EXPECT_TRUE(AllZero(r));
  }
  // A temporary Matrix scaled with a mismatch is zeroed in its own rows.
  Vector v = Ramp(3, 1, 1);
  CaptureStdout();
  // Scaling by 26 ones gives a temporary equal to m. The three-element Vector then forces the
  // zeroing, which must reach the temporary's rows and not those of m.
  Matrix r = (m * Ramp(26, 1, 0)) * v;
  GetCapturedStdout();
  EXPECT_TRUE(AllZero(r));
  EXPECT_EQ(m[5][5], 505.0f);
}

TEST(MatrixScaling, TemporariesAreScaledInTheirOwnRows) {
  Matrix m = Numbered(50, 40);
  Vector cols = Ramp(40, 1, 0.5f);
  Vector rows = Ramp(50, 2, 0.25f);
  // The counter is read after the operands are built, so the difference covers the expression
  // alone.
  int64_t before = TheArrayAllocationHooks().blocks;
  Matrix flows = rows * (m * cols);
  // One element block for the whole expression.
  EXPECT_EQ(TheArrayAllocationHooks().blocks - before, 1);
  // Column 40 has the factor 1 + 39 * 0.5 = 20.5 and row 50 the factor 2 + 49 * 0.25 = 14.25, so
  // 5040 becomes 1472310, which a float holds exactly.
  EXPECT_EQ(flows[50][40], 5040.0f * (1 + 39 * 0.5f) * (2 + 49 * 0.25f));

  Matrix t = m * cols;
  const float* row0 = t.rowTable[0];
  // With both operands moved in, the Matrix's rows become the result's rows and the Vector's block
  // is released.
  Vector tv = rows + rows;
  Matrix s = std::move(tv) * std::move(t);
  EXPECT_EQ(s.rowTable[0], row0);
  EXPECT_TRUE(t.rowTable.empty());
  EXPECT_EQ(tv.elements, nullptr);
}

// The one-pass flows give the expression's values bit for bit, in the
// target's own rows, and fall back to the expression when a shape differs.
TEST(MatrixScaling, AssignScaledIsTheFlowExpressionInOnePass) {
  Matrix m = Numbered(7, 21, 0, 3);  // blocks of eight and a tail
  // These fractions are rounded in a float, so multiplying in another order could change the last
  // bits. Whole numbers would hide that.
  for (int16_t i = 0; i <= 6; ++i)
    for (int16_t j = 3; j <= 23; ++j) m[i][j] = 0.1f * i + 0.37f / j;
  Vector cols = Ramp(21, 13.7f, 1.1f), rows = Ramp(7, 0.93f, 0.013f);
  Matrix expected(7, 21, 'n', 0, 3);
  expected = rows * (m * cols);
  Matrix target(7, 21, 'n', 0, 3);
  target.declared = 'y';
  const float* row0 = target.rowTable[0];
  int64_t before = TheArrayAllocationHooks().blocks;
  AssignScaled(target, rows, m, cols);
  EXPECT_EQ(TheArrayAllocationHooks().blocks, before);
  EXPECT_EQ(target.rowTable[0], row0);
  for (size_t r = 0; r < 7; ++r)
    for (int k = 0; k < 21; ++k) EXPECT_EQ(target.rowTable[r][k], expected.rowTable[r][k]);
  // The destructor looks at declared, so the mark is taken off before target goes out of scope.
  target.declared = 'n';

  // The factor Vector has 3 elements but m has 7 rows, so the fallback prints the message and
  // yields a zero 7x21 result. Assigning that to the 3x3 target clears all of it.
  Matrix small = Numbered(3, 3);
  CaptureStdout();
  AssignScaled(small, Ramp(3, 1, 0), m, cols);
  EXPECT_EQ(GetCapturedStdout(),
            "Vector*Matrix dimensions do not match.\nreturning a zero Vector.\n");
  EXPECT_TRUE(AllZero(small));
}

// Unload touches the program-wide directory; the fixture restores it.
class MatrixUnloadTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = matcount;
    RegisterDirectoryHooks();
  }
  void TearDown() override { matcount = saved_; }
  int16_t saved_ = 0;
};

TEST_F(MatrixUnloadTest, DestroyingADeclaredMatrixUnloadsIt) {
  matcount = 5;
  struct Case {
    int16_t seq;
    char declared;
    const char* printed;
    char loaded;
  };
  // Unloading needs declared 'y' and a seq from 0 to matcount inclusive. With matcount 5, seq 5
  // still unloads and 6 does not; seq 3 stays loaded because it is not declared.
  const Case cases[] = {
      {2, 'y', " Unload called.  seq = 2  matcount=5\n", 'n'},
      {5, 'y', " Unload called.  seq = 5  matcount=5\n", 'n'},
      {0, 'y', " Unload called.  seq = 0  matcount=5\n", 'n'},
      {6, 'y', "", 'y'},
      {-1, 'y', "", 'y'},
      {3, 'n', "", 'y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    // Setting 'y' first lets a later 'n' prove the unload. A seq of -1 has no entry and must not
    // be used as an index.
    if (c.seq >= 0) matids[c.seq].loaded = 'y';
    CaptureStdout();
    {
      // The inner block ends the Matrix's life before the captured output is read, so the
      // destructor's message is included.
      Matrix m(2, 2);
      m.seq = c.seq;
      m.declared = c.declared;
    }
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    if (c.seq >= 0) {
      EXPECT_EQ(matids[c.seq].loaded, c.loaded);
    }
  }
}

}  // namespace
