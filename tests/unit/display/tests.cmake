# The display stack: the BMP reader, areas and tile-grid painting, the
# refresh pipeline over a recording bus, and the simulated panels.
tazmel_unit_test(display_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_test.cpp
  LIBS firmware sim_kernel)
