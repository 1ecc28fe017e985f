# Object-level int timings on the host (int_bench), with the interpreter's
# heap at the board's size; cpython_reference.py prints the same figures from
# CPython for comparison.
add_executable(int_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/int_bench.cpp)
target_link_libraries(int_bench PRIVATE firmware sim_kernel)
