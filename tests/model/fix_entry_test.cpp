// The fix entry points as the model calls them: the guards of applyFixes and
// setFromEquation without macro fixes.
#include <gtest/gtest.h>

#include <string>

#include "arrays/vector.h"
#include "base/run_settings.h"
#include "fixes/macro_fixes.h"
#include "fixes/vector_fixes.h"
#include "model/model_objects.h"
#include "store/declared_vars.h"
#include "store/fix_bank.h"

namespace {

TEST(FixEntryTest, ApplyFixesGuards) {
  struct Case {
    const char* what;
    char useData;
    int16_t lastDataYear;
    char finalPass;
    int16_t bankStatus;
    int16_t fixVector;
    int status;
    const char* out;
  };
  // Only the last row expects this text. The row without a bank returns the same -2 but prints
  // nothing, so the captured output tells the two refusals apart.
  const char* kNoFixVector =
      "If you are going to use fixes, you need to declare a vector\n"
      " called fix in the VAM.CFG file, and a vector named fix must\n"
      " be declared in MODEL!\n";
  // Row 2 also lacks a bank: its -2 shows that the data-year guard let 2001 through, where
  // stopping there would have given -1 as in row 1. Row 3 ends its data in 1999, so its -1 can
  // come only from the final pass.
  const Case cases[] = {
      {"a data year keeps its data", 'y', 2001, 'n', 1, 3, -1, ""},
      {"data years count only with UseData y", 'n', 2001, 'n', -1, 3, -2, ""},
      {"the final pass applies nothing", 'y', 1999, 'y', 1, 3, -1, ""},
      {"no bank", 'y', 1999, 'n', -1, 3, -2, ""},
      {"no fix vector", 'y', 1999, 'n', 1, -1, -2, kNoFixVector},
  };
  Vector v(3, 1, 'n', 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseData = c.useData;
    v.lastDataYear = c.lastDataYear;
    FinalPass = c.finalPass;
    VectorFixBank.status = c.bankStatus;
    fixVectorNumber = c.fixVector;
    testing::internal::CaptureStdout();
    EXPECT_EQ(applyFixes(v, 2001, 0), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  }
  // These are globals that outlive the test, so the last row's settings must not reach tests run
  // later in the process.
  UseData = 'y';
  FinalPass = 'n';
  VectorFixBank.status = -1;
  fixVectorNumber = -1;
}

TEST(FixEntryTest, EquationValuesAreStoredAfterTheForecastYear) {
  ForecastYear = 2001;
  MacroFixesOn = 0;
  invtot.values.assign(3000, 5.0f);  // no bank: values counted from year 0
  // The forecast year itself is not stored: 2000 and 2001 keep 5, and only 2002 takes the
  // equation's 9.
  for (int16_t year : {2000, 2001, 2002}) {
    SCOPED_TRACE(year);
    currentYear = year;
    setFromEquation(invtot, 9.0f, 1);
    EXPECT_EQ(invtot.at(year), year > 2001 ? 9.0f : 5.0f);
  }
}

}  // namespace
