# Console output with the console terminal on a display: `ninja bench_terminal`
# times lines written to the console with and without a 320x240 panel;
# `ninja bench_terminal_write && build/bench/bench_terminal_write` the
# terminal's own cost per byte.
add_custom_target(bench_terminal
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel>
  DEPENDS tazmel
  USES_TERMINAL)
add_executable(bench_terminal_write EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench_terminal_write.cpp)
target_link_libraries(bench_terminal_write PRIVATE firmware sim_kernel)
target_include_directories(bench_terminal_write PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/unit)
