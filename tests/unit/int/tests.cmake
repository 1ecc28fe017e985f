# The int type above the number layer; the operator tables are generated from
# Python's own integers at build time.
set(int_cases ${CMAKE_CURRENT_BINARY_DIR}/int/int_cases.inc)
add_custom_command(OUTPUT ${int_cases}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/int
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/gen_int_cases.py ${int_cases}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gen_int_cases.py
  COMMENT "Generating int test tables")
tazmel_unit_test(int_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/int_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/int_table_test.cpp
          ${int_cases}
  LIBS firmware sim_kernel)
target_include_directories(int_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/int)
