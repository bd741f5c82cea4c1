/*
 * Checks the text helpers of the run record: quoting a string for JSON, and placing kivo-run.json
 * in the configuration file's folder whatever that file is called.
 */
#include "driver/run_record.h"

#include <gtest/gtest.h>

namespace {

TEST(RunRecordText, JsonStringsAndTheRecordBesideTheConfiguration) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Quotes and backslashes get a backslash, and control characters become four-digit hexadecimal
  // escapes, so a tab, character 9, ends in 0009.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a \"quoted\" title", "\"a \\\"quoted\\\" title\""},
      {"C:\\run\\kivo.cfg", "\"C:\\\\run\\\\kivo.cfg\""},
      {"tab\there\r\n", "\"tab\\u0009here\\u000d\\u000a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonString(c.text), c.want);
  }
  EXPECT_EQ(RunRecordPath("kivo.cfg"), "kivo-run.json");
  EXPECT_EQ(RunRecordPath("../model/other.cfg"), "../model/kivo-run.json");
  EXPECT_EQ(RunRecordPath("/abs/x.cfg"), "/abs/kivo-run.json");
}

}  // namespace
