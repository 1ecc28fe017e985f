# The text terminal and the built-in font; the screen helper the pyte
# comparison drives.
tazmel_unit_test(terminal_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp
  LIBS firmware sim_kernel)
add_executable(terminal_screen ${CMAKE_CURRENT_LIST_DIR}/terminal_screen.cpp)
target_link_libraries(terminal_screen PRIVATE firmware sim_kernel tazmel_warnings)
target_include_directories(terminal_screen PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
add_test(NAME terminal_pyte
         COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/test_terminal_pyte.py $<TARGET_FILE:terminal_screen>)
set_tests_properties(terminal_pyte PROPERTIES LABELS unit TIMEOUT 120)
# A short run of the font reader's fuzz harness over mutated seed fonts.
set(lvfont_seeds ${CMAKE_CURRENT_BINARY_DIR}/lvfont_seeds)
add_custom_command(
  OUTPUT ${lvfont_seeds}/mono.bin
  COMMAND ${TAZMEL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/fuzz/make_lvfont_seeds.py ${lvfont_seeds}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/fuzz/make_lvfont_seeds.py
  COMMENT "Seed fonts of the font reader's fuzz harness")
tazmel_unit_test(lvfont_fuzz_short_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lvfont_fuzz_short_test.cpp ${lvfont_seeds}/mono.bin
  LIBS firmware sim_kernel)
target_compile_definitions(lvfont_fuzz_short_tests PRIVATE LVFONT_SEEDS="${lvfont_seeds}")
target_include_directories(lvfont_fuzz_short_tests PRIVATE ${PROJECT_SOURCE_DIR})
