# The arbitrary-precision number layer, checked against tables that Python's
# own integers produce at build time.
set(mpz_cases ${CMAKE_CURRENT_BINARY_DIR}/mpz/mpz_cases.inc)
add_custom_command(OUTPUT ${mpz_cases}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/mpz
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/gen_mpz_cases.py ${mpz_cases}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gen_mpz_cases.py
  COMMENT "Generating mpz test tables")
tazmel_unit_test(mpz_tests
  SOURCES ${PROJECT_SOURCE_DIR}/py/mpz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_heap.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mpz_table_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mpz_test.cpp
          ${mpz_cases}
  LIBS tazmel_fw_flags)
target_include_directories(mpz_tests PRIVATE
  ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/ports/zephyr-tz
  ${PROJECT_SOURCE_DIR}/ports/zephyr-tz/boards/raspberrypi_rpi_pico_zephyr
  ${CMAKE_CURRENT_BINARY_DIR}/mpz)
# The internal checks (OV_ASSERT) of the layer stay on in this test in every build type.
target_compile_definitions(mpz_tests PRIVATE OV_DEBUG=1)
