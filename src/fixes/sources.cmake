# Sources of the fixes subsystem.
list(APPEND KIVO_SOURCES
)
