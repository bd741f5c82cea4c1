// Fuzzes the run record reader: any bytes give a record or a message, never
// a crash, and a record read is written back to a text that reads back the
// same (so the writer never makes a record its own reader refuses).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/run_record_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RunRecordData record;
  std::string err;
  if (!ParseRunRecord(text, "kivo-run.json", &record, &err)) {
    if (err.empty()) std::abort();
    return 0;
  }
  const std::string written = RunRecordText(record);
  RunRecordData again;
  if (!ParseRunRecord(written, "kivo-run.json", &again, &err)) std::abort();
  if (RunRecordText(again) != written) std::abort();
  return 0;
}
