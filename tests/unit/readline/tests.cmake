# The line editor and the REPL's questions about typed text, with the console
# on pipes.
tazmel_unit_test(readline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/repl_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/runner_test.cpp
  LIBS firmware sim_kernel)
