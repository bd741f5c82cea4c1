# Sources of the model subsystem.
list(APPEND KIVO_SOURCES
)
