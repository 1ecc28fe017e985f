# The compiled-module loader over hand-made files.
tazmel_unit_test(loader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader_test.cpp
  LIBS firmware sim_kernel)
