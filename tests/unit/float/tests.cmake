# Floats, complex numbers and the float formatter. Expected texts come from
# the formatting rules worked through by hand, from the C library's correctly
# rounded digits, and from reading every text back with the decimal reader.
tazmel_unit_test(float_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/float_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/complex_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/float_format_test.cpp
  LIBS firmware sim_kernel)
