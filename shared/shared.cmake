# The file runner, the REPL modes and the line editor, and the console's
# getpass module.
target_sources(firmware PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/runtime/pyexec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime/repl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readline/readline.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/getpass/__init__.cpp)
