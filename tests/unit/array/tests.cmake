# Byte arrays, arrays and memory views, and the binary value codecs under
# them, driven through the runtime as compiled code would drive them.
tazmel_unit_test(array_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/binary_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/array_test.cpp
  LIBS firmware sim_kernel)
