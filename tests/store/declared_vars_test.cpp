#include "store/declared_vars.h"
#include "store/year_cache.h"
#include "store/year_transfer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/console.h"
#include "base/run_settings.h"
#include "store/bytes.h"
#include "store/vam_file.h"
#include "store/vam_fixture.h"
#include "store/vesk_date.h"

namespace {

using testing::ExitedWithCode;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Entries for declarations, over 1998..2006.
VamLayout ModelLayout() {
  VamLayout layout;
  layout.firstYear = 1998;
  layout.lastYear = 2006;
  layout.title = "Model history";
  layout.packedNames = {"pm.pmx"};
  layout.entries = {
      {"out", 4, 1, 2, 'v', -1, "", ""},  // 0: lags 2
      {"row", 1, 3, 0, 'v', -1, "", ""},  // 1: a row vector
      {"sq", 3, 3, 0, 'm', -1, "", ""},   // 2
      {"AM", 3, 4, 0, 'm', -1, "", ""},   // 3
      {"pm", 3, 4, 0, 'p', 12, "", ""},   // 4
      {"fix", 4, 1, 0, 'v', -1, "", ""},  // 5
      {"nolag", 2, 1, 0, 'v', -1, "", ""},
      {"lm", 2, 2, 1, 'm', -1, "", ""},
      {"a_name_of_19_chars_", 2, 1, 0, 'v', -1, "", ""},
      {"a_name_of_twenty_ch", 2, 1, 0, 'v', -1, "", ""},
      {"pv", 5, 1, 0, 'p', 5, "", ""},  // a packed entry of a vector's shape
  };
  layout.entries[9].name = "a_name_of_twenty_chr";
  return layout;
}

// Value k of entry e in `year`.
float ModelValue(int e, int year, int k) {
  return FixtureValue(e, year - 1998, k);
}

class DeclaredTest : public OpenVamTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    layout_ = ModelLayout();
    ASSERT_NO_FATAL_FAILURE(OpenVam(layout_));
  }
  // Entry e's values for `year` as they are in the file now.
  std::vector<float> FileValues(int e, int year) {
    fflush(vamFiles[0].openFile());
    std::vector<uint8_t> bytes = ReadBytes("hist.vam");
    std::vector<float> values;
    for (int k = 1; k <= layout_.entries[e].values(); ++k) {
      size_t at = layout_.startpsn() + 4 * layout_.valueIndex(e, year - 1998, k);
      values.push_back(GetF32(bytes.data() + at));
    }
    return values;
  }
  VamLayout layout_;
};

TEST_F(DeclaredTest, InitMatSetsTheCalendar) {
  EXPECT_EQ(vamFirstYear, 1998);
  EXPECT_EQ(vamLastYear, 2006);
  EXPECT_EQ(matcount, 0);
  ScopedConsole console;
  VamFile closed;
  EXPECT_EQ(InitMat(closed), -1);
  EXPECT_EQ(console.console.output, "VamFile not opened in call to InitMat.\r\n");
}

TEST_F(DeclaredTest, DeclareVectorShapes) {
  struct Case {
    const char* name;
    int result;
    int16_t rows, cols, count, firstRow, lastRow, firstCol, lastCol;
    const char* printed;
  } cases[] = {
      {"out", 0, 4, 1, 4, 1, 4, 1, 1, ""},
      {"row", 0, 1, 3, 3, 1, 1, 1, 3, ""},
      {"sq", -1, 0, 0, 0, 0, 0, 0, 0, "sq must be declared to be a matrix, not a vector.\n"},
      {"nosuch", -1, 0, 0, 0, 0, 0, 0, 0, "No such vector as nosuch.\n"},
      {"a_name_of_19_chars_", 0, 2, 1, 2, 1, 2, 1, 1, ""},
      {"a_name_of_twenty_chr", -1, 0, 0, 0, 0, 0, 0, 0,
       "The name a_name_of_twenty_chr is longer than 19 characters and cannot be declared.\n"},
  };
  std::vector<std::unique_ptr<Vector>> vectors;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vectors.push_back(std::make_unique<Vector>());
    Vector& v = *vectors.back();
    int16_t before = matcount;
    CaptureStdout();
    EXPECT_EQ(declareVector(v, c.name, 'y', 'y'), c.result);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    if (c.result != 0) {
      EXPECT_EQ(matcount, before);
      continue;
    }
    EXPECT_EQ(matcount, before + 1);
    EXPECT_EQ(v.rows, c.rows);
    EXPECT_EQ(v.cols, c.cols);
    EXPECT_EQ(v.count, c.count);
    EXPECT_EQ(v.firstRow, c.firstRow);
    EXPECT_EQ(v.lastRow, c.lastRow);
    EXPECT_EQ(v.firstCol, c.firstCol);
    EXPECT_EQ(v.lastCol, c.lastCol);
    EXPECT_EQ(v.seq, before);
    EXPECT_EQ(v.declared, 'y');
    EXPECT_EQ(v.name, c.name);
    const matid& rec = matids[before];
    EXPECT_STREQ(rec.name, c.name);
    EXPECT_EQ(rec.type, 'v');
    EXPECT_EQ(rec.loaded, 'y');
    EXPECT_EQ(rec.size, c.count);
    EXPECT_EQ(rec.position, vamFiles[0].positions[vamFiles[0].find(c.name)]);
    EXPECT_EQ(rec.values, v.elements.get());
    EXPECT_EQ(rec.vector, &v);
    EXPECT_EQ(rec.bank, &vamFiles[0]);
  }
}

TEST_F(DeclaredTest, PackedEntriesAreRefused) {
  Vector v;
  Matrix m;
  ScopedConsole console("xx");
  EXPECT_EQ(declareVector(v, "pv", 'y', 'y'), -1);
  EXPECT_EQ(declareMatrix(m, "pm", 'y', 'y'), -1);
  EXPECT_EQ(matcount, 0);
  EXPECT_EQ(console.console.output,
            "Error: You are trying to declare a vector: pv.\r\n"
            "  In the Vam file it is a packed matrix!\r\n"
            "Error: You are trying to declare a matrix: pm.\r\n"
            "  In the Vam file it is a packed matrix!\r\n");
  EXPECT_EQ(console.console.next, 2u);  // one pause each
}

TEST_F(DeclaredTest, FixVectorNumber) {
  Vector out, fix;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(fix, "fix", 'y', 'y'), 0);
  EXPECT_EQ(fixVectorNumber, 1);
}

TEST_F(DeclaredTest, NotOpenRefusesDeclarations) {
  CaptureStdout();
  vamFiles[0].open("absent", 0);
  GetCapturedStdout();
  Vector v;
  Matrix m;
  ScopedConsole console;
  EXPECT_EQ(declareVector(v, "out", 'y', 'y'), -1);
  EXPECT_EQ(declareMatrix(m, "AM", 'y', 'y'), -1);
  EXPECT_EQ(console.console.output,
            "VamFile not opened in Vector initialization.\r\n"
            "VamFile not opened in Vector initialization.\r\n");
}

TEST_F(DeclaredTest, DeclareMatrixMessages) {
  struct Case {
    const char* name;
    int result;
    const char* printed;
    const char* console;
  } cases[] = {
      {"nosuch", -1, "No such matrix as nosuch.\n", ""},
      {"lm", -1, "Not prepared for lagged matrices like lm.\n", ""},
      {"nolag", 0, "",
       "The vector nolag does not have any lags!  Cannot be declared as a matrix.\n\r"
       "Change the value in the lags column and then remake your HIST.VAM file.\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix m;
    ScopedConsole console("x");
    CaptureStdout();
    EXPECT_EQ(declareMatrix(m, c.name, 'y', 'y'), c.result);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    EXPECT_EQ(console.console.output, c.console);
  }
}

TEST_F(DeclaredTest, MatrixReadAndWrittenByRows) {
  Matrix am;
  ASSERT_EQ(declareMatrix(am, "AM", 'y', 'y'), 0);
  EXPECT_EQ(am.firstRow, 1);
  EXPECT_EQ(am.lastRow, 3);
  EXPECT_EQ(am.lastCol, 4);
  EXPECT_EQ(matids[0].type, 'm');
  EXPECT_EQ(matids[0].size, 12);
  ASSERT_EQ(readYear(2003), 0);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(am[r][c], ModelValue(3, 2003, (r - 1) * 4 + c));
  }
  am[2][3] = -5;
  ASSERT_EQ(writeYear(2004), 0);
  std::vector<float> written = FileValues(3, 2004);
  EXPECT_EQ(written[6], -5);
  EXPECT_EQ(written[11], ModelValue(3, 2003, 12));
}

// Everything outside the values written is left as it was.
TEST_F(DeclaredTest, YearRoundTripChangesOnlyTheValuesWritten) {
  std::vector<uint8_t> before = ReadBytes("hist.vam");
  Vector out, row, fix;
  Matrix am;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(row, "row", 'y', 'n'), 0);
  ASSERT_EQ(declareMatrix(am, "AM", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(fix, "fix", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2002), 0);
  EXPECT_EQ(row[3], ModelValue(1, 2002, 3));
  EXPECT_EQ(fix[4], ModelValue(5, 2002, 4));
  out[1] = 11;
  out[4] = 44;
  row[2] = 22;  // not written: write flag 'n'
  am[3][4] = 34;
  ASSERT_EQ(writeYear(2002), 0);
  fflush(vamFiles[0].openFile());
  std::vector<uint8_t> after = ReadBytes("hist.vam");
  ASSERT_EQ(after.size(), before.size());

  std::vector<uint8_t> expected = before;
  auto put = [&](int e, int k, float v) {
    PutF32(expected.data() + layout_.startpsn() + 4 * layout_.valueIndex(e, 2002 - 1998, k), v);
  };
  put(0, 1, 11);
  put(0, 4, 44);
  put(3, 12, 34);
  EXPECT_EQ(after, expected);

  // The header written back at closing is the one read.
  CaptureStdout();
  vamFiles[0].open("absent", 0);
  GetCapturedStdout();
  EXPECT_EQ(ReadBytes("hist.vam"), expected);
}

TEST_F(DeclaredTest, LaggedValuesInTheFirstYearAndAfterWriteYear) {
  Vector out;
  Matrix lag;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(lag, "out", 'y', 'n'), 0);
  EXPECT_EQ(lag.firstRow, 0);
  EXPECT_EQ(lag.lastRow, 2);
  EXPECT_EQ(lag.firstCol, 1);
  EXPECT_EQ(lag.lastCol, 4);
  EXPECT_EQ(matids[1].type, 'l');
  EXPECT_EQ(matids[1].values, out.elements.get());
  EXPECT_EQ(matids[1].size, 4);

  // In the first year rows 0, 1 and 2 hold the year, the year before and two before.
  ASSERT_EQ(readYear(2000), 0);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(lag[0][k], ModelValue(0, 2000, k));
    EXPECT_EQ(lag[1][k], ModelValue(0, 1999, k));
    EXPECT_EQ(lag[2][k], ModelValue(0, 1998, k));
  }
  // The model computes year 2000; writeYear advances the lags although the
  // lag record itself is never written.
  for (int k = 1; k <= 4; ++k) out[k] = 100.0f + k;
  ASSERT_EQ(writeYear(2000), 0);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(lag[0][k], 100.0f + k);
    EXPECT_EQ(lag[1][k], 100.0f + k);
    EXPECT_EQ(lag[2][k], ModelValue(0, 1999, k));
  }
  // Later years read the vector but leave the lags to the advance.
  ASSERT_EQ(readYear(2001), 0);
  EXPECT_EQ(out[2], ModelValue(0, 2001, 2));
  EXPECT_EQ(lag[1][2], 102.0f);
  for (int k = 1; k <= 4; ++k) out[k] = 200.0f + k;
  ASSERT_EQ(advanceLags(), 0);
  EXPECT_EQ(lag[0][3], 203.0f);
  EXPECT_EQ(lag[1][3], 203.0f);
  EXPECT_EQ(lag[2][3], 103.0f);
  // advanceLags leaves the file alone.
  EXPECT_EQ(FileValues(0, 2001)[2], ModelValue(0, 2001, 3));
}

TEST_F(DeclaredTest, LaggedValuesBeforeTheVectorEndTheProgram) {
  Matrix lag;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        declareMatrix(lag, "out", 'y', 'y');
      },
      ExitedWithCode(1),
      "The declaration of the lagged values of out as a matrix must come after\n"
      "   the declaration as a vector.\n");
}

TEST_F(DeclaredTest, The351stDeclarationEndsTheProgram) {
  auto vectors = std::make_unique<Vector[]>(351);
  for (int i = 0; i < 350; ++i) ASSERT_EQ(declareVector(vectors[i], "out", 'y', 'y'), 0);
  EXPECT_EQ(matcount, 350);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        declareVector(vectors[350], "row", 'y', 'y');
      },
      ExitedWithCode(1), "Maximum number of matrices \\(351\\) exceeded on row.\n");
}

TEST_F(DeclaredTest, UnloadedMatrixIsSkipped) {
  Vector out;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  {
    Matrix am, lag;
    ASSERT_EQ(declareMatrix(am, "AM", 'y', 'y'), 0);
    ASSERT_EQ(declareMatrix(lag, "out", 'y', 'y'), 0);
    CaptureStdout();
  }
  EXPECT_EQ(GetCapturedStdout(),
            " Unload called.  seq = 2  matcount=3\n Unload called.  seq = 1  matcount=3\n");
  EXPECT_EQ(matids[1].loaded, 'n');
  EXPECT_EQ(matids[2].loaded, 'n');
  // Neither the rows of AM nor the lag rows are touched again.
  ASSERT_EQ(advanceLags(), 0);
  std::vector<float> before = FileValues(3, 2001);
  ASSERT_EQ(readYear(2001), 0);
  ASSERT_EQ(writeYear(2001), 0);
  EXPECT_EQ(FileValues(3, 2001), before);
  EXPECT_EQ(out[1], ModelValue(0, 2001, 1));
}

// A declared vector destroyed before the directory leaves the year transfer
// silently, and its lag record no longer reads from its elements.
TEST_F(DeclaredTest, DestroyedVectorLeavesTheYearTransfer) {
  Matrix lag;
  Vector row;
  ASSERT_EQ(declareVector(row, "row", 'y', 'y'), 0);
  CaptureStdout();
  {
    Vector out;
    ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
    ASSERT_EQ(declareMatrix(lag, "out", 'y', 'n'), 0);
    ASSERT_EQ(readYear(2000), 0);
  }
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(matids[0].loaded, 'y');
  EXPECT_EQ(matids[1].loaded, 'n');
  EXPECT_EQ(matids[1].values, nullptr);
  EXPECT_EQ(matids[2].values, nullptr);
  std::vector<float> before = FileValues(0, 2001);
  ASSERT_EQ(readYear(2001), 0);
  ASSERT_EQ(writeYear(2001), 0);
  EXPECT_EQ(FileValues(0, 2001), before);
  EXPECT_EQ(row[3], ModelValue(1, 2001, 3));
  // The lag rows keep what they held; nothing advances into them.
  EXPECT_EQ(lag[1][2], ModelValue(0, 1999, 2));
}

TEST_F(DeclaredTest, AnObjectIsDeclaredOnce) {
  Vector out;
  Matrix am;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(am, "AM", 'y', 'y'), 0);
  CaptureStdout();
  EXPECT_EQ(declareVector(out, "fix", 'y', 'y'), -1);
  EXPECT_EQ(declareMatrix(am, "AM", 'y', 'y'), -1);
  EXPECT_EQ(GetCapturedStdout(),
            "Cannot declare fix: the object is declared already as out.\n"
            "Cannot declare AM: the object is declared already as AM.\n");
  EXPECT_EQ(matcount, 2);
  EXPECT_EQ(matids[0].values, out.elements.get());
  // After InitMat the directory is empty and the objects can be declared again.
  ASSERT_EQ(InitMat(vamFiles[0]), 0);
  EXPECT_EQ(declareVector(out, "fix", 'y', 'y'), 0);
}

TEST_F(DeclaredTest, ReadFailuresStopTheTransfer) {
  Vector out;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  CaptureStdout();
  EXPECT_EQ(readYear(2007), -1);
  EXPECT_EQ(writeYear(1997), -1);
  EXPECT_EQ(GetCapturedStdout(), "Error reading vector 0.\nError writing vector 0.\n");

  // The lag rows reach before the file's first year.
  Matrix lag;
  ASSERT_EQ(declareMatrix(lag, "out", 'y', 'y'), 0);
  FirstYear = 1999;
  CaptureStdout();
  EXPECT_EQ(readYear(1999), -1);
  EXPECT_EQ(GetCapturedStdout(), "Error reading lagged values of vector 2.\n");
}

// A year read in one piece that comes short is read record by record: the
// records before the gap arrive, the one cut is reported, the rest wait.
TEST_F(DeclaredTest, AShortYearIsReadRecordByRecord) {
  Vector out, fix;
  Matrix am;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(am, "AM", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(fix, "fix", 'y', 'y'), 0);
  am[3][4] = -7;
  fix[1] = -7;
  // The file is cut after it was opened; its buffered bytes are dropped.
  ASSERT_EQ(truncate("hist.vam", layout_.startpsn() + 4 * layout_.valueIndex(3, 2006 - 1998, 6)),
            0);
  fflush(vamFiles[0].openFile());
  CaptureStdout();
  EXPECT_EQ(readYear(2006), -1);
  EXPECT_EQ(GetCapturedStdout(), "Error reading matrix 2.\n");
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(out[k], ModelValue(0, 2006, k));
  EXPECT_EQ(am[1][4], ModelValue(3, 2006, 4));
  EXPECT_EQ(am[2][1], ModelValue(3, 2006, 5));
  EXPECT_EQ(am[3][4], -7);
  EXPECT_EQ(fix[1], -7);
}

// A matrix of many values moves straight between the file and its block,
// beside vectors that go through the year's span and an entry between them
// that is not declared.
class LargeMatrixTest : public OpenVamTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    layout_.firstYear = 2000;
    layout_.lastYear = 2002;
    layout_.entries = {{"v", 5, 1, 0, 'v', -1, "", ""},
                       {"big", 260, 260, 0, 'm', -1, "", ""},
                       {"gap", 3, 1, 0, 'v', -1, "", ""},
                       {"w", 4, 1, 0, 'v', -1, "", ""}};
    ASSERT_NO_FATAL_FAILURE(OpenVam(layout_));
  }
  size_t At(int e, int year, int k) const {
    return layout_.startpsn() + 4 * layout_.valueIndex(e, year - 2000, k);
  }
  VamLayout layout_;
};

TEST_F(LargeMatrixTest, MovesStraightToAndFromTheBlock) {
  Vector v, w;
  Matrix big;
  ASSERT_EQ(declareVector(v, "v", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(big, "big", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(w, "w", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2001), 0);
  EXPECT_EQ(v[5], FixtureValue(0, 1, 5));
  EXPECT_EQ(big[1][1], FixtureValue(1, 1, 1));
  EXPECT_EQ(big[260][260], FixtureValue(1, 1, 260 * 260));
  EXPECT_EQ(w[4], FixtureValue(3, 1, 4));

  std::vector<uint8_t> expected = ReadBytes("hist.vam");
  big[2][3] = -5;
  v[1] = -1;
  ASSERT_EQ(writeYear(2001), 0);
  PutF32(expected.data() + At(1, 2001, 263), -5);
  PutF32(expected.data() + At(0, 2001, 1), -1);
  EXPECT_EQ(ReadBytes("hist.vam"), expected);

  // Cut inside the matrix's next year, after its buffered bytes are dropped.
  w[1] = -7;
  ASSERT_EQ(truncate("hist.vam", static_cast<off_t>(At(1, 2002, 301))), 0);
  fflush(vamFiles[0].openFile());
  CaptureStdout();
  EXPECT_EQ(readYear(2002), -1);
  EXPECT_EQ(GetCapturedStdout(), "Error reading matrix 2.\n");
  EXPECT_EQ(v[1], FixtureValue(0, 2, 1));
  EXPECT_EQ(big[2][40], FixtureValue(1, 2, 300));
  EXPECT_EQ(w[1], -7);
}

// The year is read from the file at its offset: values the VAM file's stream
// still holds unwritten arrive, and the stream's own position is kept.
TEST_F(LargeMatrixTest, ReadsWhatTheStreamHoldsAndKeepsItsPosition) {
  Vector v, w;
  Matrix big;
  ASSERT_EQ(declareVector(v, "v", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(big, "big", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(w, "w", 'y', 'y'), 0);
  FILE* f = vamFiles[0].openFile();
  uint8_t bytes[4];
  for (auto [at, value] : {std::pair{At(0, 2001, 2), -2.0f},
                           {At(1, 2001, 6 * 260 + 1), -3.0f},
                           {At(3, 2001, 4), -4.0f}}) {
    PutF32(bytes, value);
    ASSERT_EQ(fseek(f, static_cast<long>(at), SEEK_SET), 0);
    ASSERT_EQ(fwrite(bytes, 1, 4, f), 4u);
  }
  const long position = ftell(f);
  ASSERT_EQ(readYear(2001), 0);
  EXPECT_EQ(v[2], -2.0f);
  EXPECT_EQ(big[7][1], -3.0f);
  EXPECT_EQ(w[4], -4.0f);
  EXPECT_EQ(big[7][2], FixtureValue(1, 1, 6 * 260 + 2));
  EXPECT_EQ(ftell(f), position);
  ASSERT_EQ(fseek(f, static_cast<long>(At(3, 2001, 4)), SEEK_SET), 0);
  ASSERT_EQ(fread(bytes, 1, 4, f), 4u);
  EXPECT_EQ(GetF32(bytes), -4.0f);
}

// The year is written at its offset past the VAM file's stream: what the
// stream held unwritten goes first and does not overwrite the year, and reads
// through the stream afterwards, of bytes it had buffered, see the year.
TEST_F(LargeMatrixTest, WritesPastTheStreamKeepItCurrent) {
  Vector v, w;
  Matrix big;
  ASSERT_EQ(declareVector(v, "v", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(big, "big", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(w, "w", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2001), 0);
  Vector seen(5, 1, 'n', 1, 1);
  ASSERT_EQ(readVectorYear(seen, vamFiles[0], "v", 2001), 0);
  FILE* f = vamFiles[0].openFile();
  uint8_t bytes[4];
  PutF32(bytes, 9);
  ASSERT_EQ(fseek(f, static_cast<long>(At(0, 2001, 1)), SEEK_SET), 0);
  ASSERT_EQ(fwrite(bytes, 1, 4, f), 4u);
  v[1] = -1;
  big[1][1] = -2;
  ASSERT_EQ(writeYear(2001), 0);
  EXPECT_EQ(GetF32(ReadBytes("hist.vam").data() + At(0, 2001, 1)), -1.0f);
  ASSERT_EQ(readVectorYear(seen, vamFiles[0], "v", 2001), 0);
  EXPECT_EQ(seen[1], -1);
  ASSERT_EQ(fseek(f, static_cast<long>(At(1, 2001, 1)), SEEK_SET), 0);
  ASSERT_EQ(fread(bytes, 1, 4, f), 4u);
  EXPECT_EQ(GetF32(bytes), -2.0f);
}

TEST_F(DeclaredTest, SeriesLengthFromTheBankStartDate) {
  Vector out;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2000), 0);
  EXPECT_EQ(periodCount, 0);
  BankStartDate = VeskDate(1990, 1, 1);
  ASSERT_EQ(readYear(2000), 0);
  EXPECT_EQ(periodCount, 11);
}

TEST_F(DeclaredTest, ReadVectorYear) {
  struct Case {
    const char* name;
    int16_t rows, cols;
    int year;
    int result;
    const char* printed;
  } cases[] = {
      {"out", 4, 1, 2004, 0, ""},
      {"fix", 4, 1, 1998, 0, ""},
      {"nosuch", 4, 1, 2004, -1, "No such vector as nosuch.\n"},
      {"pm", 3, 4, 2004, -1, "No such vector as pm.\n"},
      {"row", 4, 1, 2004, -1,
       "Vector row has wrong dimensions!\nRows = 1.  Columns = 3.  Declared (4,1).\n"},
      {"out", 4, 1, 2007, -1, "Error reading vector.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vector v(c.rows, c.cols);
    CaptureStdout();
    EXPECT_EQ(readVectorYear(v, vamFiles[0], c.name, static_cast<int16_t>(c.year)), c.result);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    if (c.result == 0) {
      int e = vamFiles[0].find(c.name);
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(v[k], ModelValue(e, c.year, k));
    }
  }
}

// With the year cache on, the run's years (2000-2003, from 1998 for the two
// lags and the year before) come from memory: values the file receives behind
// the cache's back are not seen, writes go to the file and the cache alike,
// and years outside the cache are read from the file.
TEST_F(DeclaredTest, YearCacheServesTheRunsYearsAndFollowsWrites) {
  const int16_t first = FirstYear, last = LastYear;
  FirstYear = 2000;
  LastYear = 2003;
  Vector out, fix;
  Matrix lag, am;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(declareMatrix(lag, "out", 'y', 'n'), 0);
  ASSERT_EQ(declareMatrix(am, "AM", 'y', 'y'), 0);
  ASSERT_EQ(declareVector(fix, "fix", 'y', 'y'), 0);
  UseYearCache(true);

  // The file changes behind the cache: out's 1998 and 2001 values, fix's 2002 and 2005.
  {
    std::vector<uint8_t> bytes = ReadBytes("hist.vam");
    auto put = [&](int e, int year, int k, float v) {
      PutF32(bytes.data() + layout_.startpsn() + 4 * layout_.valueIndex(e, year - 1998, k), v);
    };
    put(0, 1998, 1, -1);
    put(0, 2001, 1, -2);
    put(5, 2005, 1, -3);
    put(5, 2002, 1, -4);
    FILE* f = vamFiles[0].openFile();
    ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fflush(f);
  }
  ASSERT_EQ(readYear(2000), 0);
  EXPECT_EQ(lag[2][1], ModelValue(0, 1998, 1));
  EXPECT_EQ(am[3][4], ModelValue(3, 2000, 12));
  ASSERT_EQ(readYear(2001), 0);
  EXPECT_EQ(out[1], ModelValue(0, 2001, 1));
  Vector v(4, 1);
  ASSERT_EQ(readVectorYear(v, vamFiles[0], "out", 2001), 0);
  EXPECT_EQ(v[1], ModelValue(0, 2001, 1));
  ASSERT_EQ(readVectorYear(v, vamFiles[0], "fix", 2005), 0);
  EXPECT_EQ(v[1], -3.0f);

  out[2] = 77;
  ASSERT_EQ(writeYear(2001), 0);
  out[2] = 0;
  ASSERT_EQ(readYear(2001), 0);
  EXPECT_EQ(out[2], 77.0f);
  EXPECT_EQ(FileValues(0, 2001)[1], 77.0f);

  ASSERT_EQ(readYear(2002), 0);
  EXPECT_EQ(fix[1], ModelValue(5, 2002, 1));

  // Switched off, every value comes from the file again.
  UseYearCache(false);
  ASSERT_EQ(readYear(2002), 0);
  EXPECT_EQ(fix[1], -4.0f);
  FirstYear = first;
  LastYear = last;
}

}  // namespace
