# Sources of the model subsystem.
list(APPEND KIVO_SOURCES
  src/model/dot_sum.cpp
  src/model/equation.cpp
  src/model/model_run.cpp
  src/model/seidel.cpp
  src/model/verify.cpp
)
