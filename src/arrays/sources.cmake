# Sources of the arrays subsystem.
list(APPEND KIVO_SOURCES
)
