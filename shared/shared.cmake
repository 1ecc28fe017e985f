# The file runner, the REPL modes and the line editor.
target_sources(firmware PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/runtime/pyexec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readline/readline.cpp)
