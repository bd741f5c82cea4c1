# Sources of the expr subsystem.
list(APPEND KIVO_SOURCES
  src/expr/chopper.cpp
  src/expr/console_line.cpp
  src/expr/eval_entry.cpp
  src/expr/evaluator.cpp
  src/expr/expr_messages.cpp
  src/expr/functions.cpp
  src/expr/line_editor.cpp
)
