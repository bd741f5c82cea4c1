# Sources of the fixes subsystem.
list(APPEND KIVO_SOURCES
  src/fixes/macro_fixes.cpp
  src/fixes/vector_fixes.cpp
)
