tazmel_unit_test(supervisor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/background_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tick_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/port_pool_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/next_code_test.cpp
  LIBS firmware sim_kernel)
tazmel_unit_test(port_no_pool_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_no_pool_test.cpp LIBS firmware sim_kernel)
tazmel_unit_test(sim_kernel_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernel_start_test.cpp LIBS sim_kernel)
