# Float and complex timings on the host (float_bench): the formatter at the
# repr precision and at fixed precisions, text to float, and the operators.
add_executable(float_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/float_bench.cpp)
target_link_libraries(float_bench PRIVATE firmware sim_kernel)
