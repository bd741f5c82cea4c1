# Sources of the ground layer.
list(APPEND KIVO_SOURCES
  src/base/check_report.cpp
  src/base/console.cpp
  src/base/exit_program.cpp
  src/base/file_redirect.cpp
  src/base/failure_count.cpp
  src/base/file_hash.cpp
  src/base/fixed_text.cpp
  src/base/interrupts.cpp
  src/base/names.cpp
  src/base/offset_arrays.cpp
  src/base/pauses.cpp
  src/base/run_options.cpp
  src/base/run_settings.cpp
  src/base/scanners.cpp
  src/base/sha256.cpp
  src/base/strict_text.cpp
  src/base/support.cpp
  src/base/system_random.cpp
)
