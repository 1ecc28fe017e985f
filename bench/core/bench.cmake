add_executable(bench_core EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench_core.cpp)
target_link_libraries(bench_core PRIVATE firmware sim_kernel)
