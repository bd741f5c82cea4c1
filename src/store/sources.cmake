# Sources of the store subsystem.
list(APPEND KIVO_SOURCES
  src/store/declared_vars.cpp
  src/store/vesk_date.cpp
  src/store/vesk_message.cpp
)
