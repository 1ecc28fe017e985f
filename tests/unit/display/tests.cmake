# The display stack: the BMP reader, the refresh pipeline of bus displays
# over a recording bus into the simulated panels, and the panels themselves.
tazmel_unit_test(display_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/refresh_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/panel_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzz_short_test.cpp
  LIBS firmware sim_kernel)
