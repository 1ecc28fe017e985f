# The drawing modules: vector shapes' change tracking and painting, and the
# e-paper and memory displays over recording buses into their panel models.
tazmel_unit_test(draw_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vectorio_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tilepalettemapper_test.cpp
  LIBS firmware sim_kernel)
