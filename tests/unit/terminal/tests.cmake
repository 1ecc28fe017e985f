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
