# Sources of the driver subsystem.
list(APPEND KIVO_SOURCES
  src/driver/console.cpp
  src/driver/entry.cpp
  src/driver/names.cpp
  src/driver/offset_arrays.cpp
  src/driver/pauses.cpp
  src/driver/program_objects.cpp
  src/driver/run_config.cpp
  src/driver/scanners.cpp
  src/driver/start_up.cpp
  src/driver/support.cpp
)
