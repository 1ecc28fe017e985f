# Display refresh speed: `ninja bench_display` refreshes a 320x240 RGB565
# panel on the simulated SPI bus, whole screen and a moving 16x16 sprite.
add_custom_target(bench_display
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel>
  DEPENDS tazmel
  USES_TERMINAL)
# The firmware's share alone: `ninja bench_paint && build/bench/bench_paint`.
add_executable(bench_paint EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench_paint.cpp)
target_link_libraries(bench_paint PRIVATE firmware sim_kernel)
target_include_directories(bench_paint PRIVATE ${PROJECT_SOURCE_DIR})
