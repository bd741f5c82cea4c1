# Sources of the driver subsystem.
list(APPEND KIVO_SOURCES
  src/driver/console.cpp
  src/driver/entry.cpp
)
