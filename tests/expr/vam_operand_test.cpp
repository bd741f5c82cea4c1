// Operands read from the run's VAM file: aligned to the evaluation start, the
// year being solved taken from the model's own vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/matrix.h"
#include "arrays/vector.h"
#include "base/console.h"
#include "expr/chopper.h"
#include "expr/evaluator.h"
#include "expr/expr_fixture.h"
#include "images/vesk_writer.h"
#include "store/declared_vars.h"
#include "store/vam_file.h"
#include "store/vam_fixture.h"
#include "store/vesk_date.h"
#include "store/year_transfer.h"

namespace {

// out (4 values) and AM (3 x 4) over 1998..2006; evaluation from 2000.
class VamOperandTest : public OpenVamTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    VamLayout layout;
    layout.firstYear = 1998;
    layout.lastYear = 2006;
    layout.title = "Expression history";
    layout.entries = {
        {"out", 4, 1, 0, 'v', -1, "", ""},
        {"AM", 3, 4, 0, 'm', -1, "", ""},
        {"fix", 4, 1, 0, 'v', -1, "", ""},
    };
    ASSERT_NO_FATAL_FAILURE(OpenVam(layout));
    BankStartDate = VeskDate(2000, 1, 1);
    savedTable_ = SeriesTable;
    SeriesTable.clear();
    vectorFixIndex = -1;
    macroFixIndex = -1;
  }
  void TearDown() override {
    SeriesTable = savedTable_;
    vectorFixIndex = -1;
    BankStartDate = VeskDate();
    OpenVamTest::TearDown();
  }
  // Value k of entry e in `year` as the file was written.
  static float Stored(int e, int year, int k) { return FixtureValue(e, year - 1998, k); }

  static EvalResult Eval(const std::string& text) { return EvaluateText(text); }
  std::vector<Tseries*> savedTable_;
};

TEST_F(VamOperandTest, VectorElementsTakeTheSolvedYearFromTheModel) {
  Vector out;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2003), 0);
  ASSERT_EQ(periodCount, 4);
  out[2] = 77;
  EvalResult r = Eval("out2\n");
  EXPECT_EQ(r.code, 'f');
  EXPECT_EQ(r.values,
            (std::vector<float>{Stored(0, 2000, 2), Stored(0, 2001, 2), Stored(0, 2002, 2), 77}));
  // A bound macro series of the same name comes first.
  Tseries s;
  s.name = "out2";
  s.values = {1, 2, 3, 4, 5};
  SeriesTable.push_back(&s);
  EXPECT_EQ(Eval("out2\n").values, (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(VamOperandTest, AVectorNotLoadedIsReportedAndKeepsTheFileValue) {
  Vector out;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2003), 0);
  markUnloaded(0);
  testing::internal::CaptureStderr();
  EvalResult r = Eval("out1\n");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.values[3], Stored(0, 2003, 1));
  EXPECT_EQ(r.console,
            "Error: Matrix or Vector: out is not loaded in equation fix\r\n"
            "  Make sure to declare this in your model if you want to use it.\n\r");
}

// A matrix cell read in a later year sees what the year before wrote, not
// the row cached when it was first read.
TEST_F(VamOperandTest, MatrixCellsWrittenByTheYearAreReadAgain) {
  Matrix am;
  ASSERT_EQ(declareMatrix(am, "AM", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2003), 0);
  EXPECT_EQ(Eval("AM2.3{2003}\n").values[0], Stored(1, 2003, 7));
  am[2][3] = -5;
  ASSERT_EQ(writeYear(2003), 0);
  ASSERT_EQ(readYear(2004), 0);
  EXPECT_EQ(Eval("AM2.3{2003}\n").values[0], -5);
}

// So do the vector elements, which the file keeps between evaluations: the
// year written is read again, the years before it are not changed.
TEST_F(VamOperandTest, VectorElementsWrittenByTheYearAreReadAgain) {
  Vector out;
  ASSERT_EQ(declareVector(out, "out", 'y', 'y'), 0);
  ASSERT_EQ(readYear(2003), 0);
  EXPECT_EQ(Eval("out2{2003}\n").values[0], Stored(0, 2003, 2));
  out[2] = -5;
  ASSERT_EQ(writeYear(2003), 0);
  ASSERT_EQ(readYear(2004), 0);
  EvalResult r = Eval("out2[1]\n");
  EXPECT_EQ(r.values[4], -5);
  EXPECT_EQ(r.values[3], Stored(0, 2002, 2));
}

// A series of the companion bank is aligned from that bank's own first year.
TEST_F(VamOperandTest, CompanionBankSeriesStartAtTheBanksFirstYear) {
  VeskBankImage bank;
  bank.baseYear = 1995;
  bank.periods = 12;
  bank.series = {{"gdp", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                 {"c1", 1, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
                 {"c3", 1, {0, 0, 0, 0, 0, 2, 2, 2, 2}}};
  std::string err;
  ASSERT_TRUE(WriteVeskBank("hist", bank, &err)) << err;
  testing::internal::CaptureStdout();
  ASSERT_EQ(vamFiles[0].open("hist", 1), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(vamFiles[0].companionOpen, 1);
  ASSERT_EQ(InitMat(vamFiles[0]), 0);
  ASSERT_EQ(readYear(2003), 0);
  EXPECT_EQ(Eval("gdp\n").values, (std::vector<float>{6, 7, 8, 9}));
  // csum finds members in the companion bank too, and passes over the others quietly.
  EvalResult r = Eval("@csum(c, 1-3)\n");
  EXPECT_EQ(r.values, (std::vector<float>{3, 3, 3, 3}));
  EXPECT_EQ(r.out, "");
}

TEST_F(VamOperandTest, FixvalOfAVectorFixReadsItsElementOfTheFixVector) {
  ASSERT_EQ(readYear(2002), 0);
  vectorFixIndex = 1;
  EvalResult r = Eval("fixval*2\n");
  EXPECT_EQ(r.values, (std::vector<float>{2 * Stored(2, 2000, 2), 2 * Stored(2, 2001, 2),
                                          2 * Stored(2, 2002, 2)}));
}

}  // namespace
