# The compiled-module loader over hand-made files, and its checks over what
# the compiler makes of the Python test programs.
tazmel_unit_test(loader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader_test.cpp
  LIBS firmware sim_kernel)
target_compile_definitions(loader_tests PRIVATE TAZMEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
