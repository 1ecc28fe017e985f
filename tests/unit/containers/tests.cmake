# The builtin containers and small iterators, driven through the runtime as
# compiled code would drive them.
tazmel_unit_test(containers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tuple_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dict_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/set_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/range_slice_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/deque_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/namedtuple_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/iter_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/types_test.cpp
  LIBS firmware sim_kernel)
