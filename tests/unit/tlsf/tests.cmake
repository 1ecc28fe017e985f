tazmel_unit_test(tlsf_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tlsf_test.cpp LIBS tazmel_libs)
