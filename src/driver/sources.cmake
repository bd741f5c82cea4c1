# Sources of the driver subsystem.
list(APPEND KIVO_SOURCES
  src/driver/coefficient_check.cpp
  src/driver/config_check.cpp
  src/driver/entry.cpp
  src/driver/fix_check.cpp
  src/driver/input_check.cpp
  src/driver/model_input_check.cpp
  src/driver/program_objects.cpp
  src/driver/run_config.cpp
  src/driver/run_commit.cpp
  src/driver/run_record.cpp
  src/driver/run_stores.cpp
  src/driver/start_up.cpp
  src/driver/start_up_reading.cpp
  src/driver/store_backup.cpp
  src/driver/store_check.cpp
)
