// CarryForward's test for the missing value: strictly between -1.1e-6 and
// -0.9e-6. The float nearest -1.1e-6 lies inside, the one nearest -0.9e-6
// outside.
#include <gtest/gtest.h>

#include "model/model_objects.h"
#include "model/model_run.h"
#include "store/declared_vars.h"

namespace {

TEST(CarryForwardTest, ReplacesValuesBetweenTheMissingBounds) {
  struct Case {
    float value;
    bool carried;
  };
  const Case cases[] = {
      {-0.000001f, true},   {-0.0000011f, true},  {-0.0000009f, false},
      {-0.0000012f, false}, {-0.0000008f, false}, {0.0f, false},
  };
  currentYear = 2001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    pdisinc.values.assign(2002, 7.0f);  // no bank: values counted from year 0
    pdisinc.values[2001] = c.value;
    CarryForward();
    EXPECT_EQ(pdisinc.at(2001), c.carried ? 7.0f : c.value);
  }
  pdisinc.values.clear();
}

}  // namespace
