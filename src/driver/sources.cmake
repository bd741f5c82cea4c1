# Sources of the driver subsystem.
list(APPEND KIVO_SOURCES
  src/driver/entry.cpp
  src/driver/program_objects.cpp
  src/driver/run_config.cpp
  src/driver/start_up.cpp
)
