# Sources of the arrays subsystem.
list(APPEND KIVO_SOURCES
  src/arrays/ivector.cpp
  src/arrays/matrix.cpp
  src/arrays/vector.cpp
  src/arrays/vorm.cpp
)
