# Sources of the fixes subsystem.
list(APPEND KIVO_SOURCES
  src/fixes/fix_expression.cpp
  src/fixes/fix_log.cpp
  src/fixes/macro_fixes.cpp
  src/fixes/vector_fixes.cpp
)
