add_executable(bench_compile EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench_compile.cpp)
target_link_libraries(bench_compile PRIVATE firmware sim_kernel)
