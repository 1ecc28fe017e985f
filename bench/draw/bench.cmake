# Drawing speed: `ninja bench_draw` measures bitmaptools, bitmapfilter and a
# vectorio scene in the simulator (host CPU time).
add_custom_target(bench_draw
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel>
  DEPENDS tazmel
  USES_TERMINAL)
