# Number-layer timings on the host: mpz_bench, and mpz_bench_schoolbook with
# Karatsuba switched off to show what it gains. cpython_reference.py prints
# the same figures from CPython for comparison.
foreach(variant IN ITEMS mpz_bench mpz_bench_schoolbook)
  add_executable(${variant} EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/mpz_bench.cpp ${PROJECT_SOURCE_DIR}/py/mpz.cpp)
  target_link_libraries(${variant} PRIVATE tazmel_fw_flags)
  target_include_directories(${variant} PRIVATE
    ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/ports/zephyr-tz
    ${PROJECT_SOURCE_DIR}/ports/zephyr-tz/boards/raspberrypi_rpi_pico_zephyr)
endforeach()
target_compile_definitions(mpz_bench_schoolbook PRIVATE MPZ_KARATSUBA_THRESHOLD=1000000000)
