# Sources of the optim subsystem.
list(APPEND KIVO_SOURCES
  src/optim/coefficient_file.cpp
  src/optim/coefficients.cpp
  src/optim/objective_target.cpp
  src/optim/opt_params.cpp
  src/optim/optimizer.cpp
  src/optim/random_draws.cpp
  src/optim/simplex.cpp
)
