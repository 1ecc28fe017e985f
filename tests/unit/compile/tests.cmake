tazmel_unit_test(compile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/parse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/compile_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emit_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/error_test.cpp
  LIBS firmware sim_kernel)
