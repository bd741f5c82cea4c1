# Sources of the expr subsystem.
list(APPEND KIVO_SOURCES
)
