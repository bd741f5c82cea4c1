# Sources of the store subsystem.
list(APPEND KIVO_SOURCES
  src/store/declared_vars.cpp
)
