tazmel_unit_test(py_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/obj_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qstr_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/map_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gc_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/nlr_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/exception_chain_test.cpp
  LIBS firmware sim_kernel)
