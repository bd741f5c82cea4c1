# Sources of the store subsystem.
list(APPEND KIVO_SOURCES
)
