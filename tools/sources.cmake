# Sources of the writer library (paths relative to tools/).
list(APPEND KIVO_WRITER_SOURCES
)
