# Sources of the optim subsystem.
list(APPEND KIVO_SOURCES
)
