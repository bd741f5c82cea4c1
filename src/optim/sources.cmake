# Sources of the optim subsystem.
list(APPEND KIVO_SOURCES
  src/optim/random_draws.cpp
)
