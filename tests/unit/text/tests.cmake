# Text: buffers and UTF-8, compressed message texts, printing and formatting,
# str and bytes, streams. The method and formatting tables are generated from
# Python's own results at build time.
set(text_cases ${CMAKE_CURRENT_BINARY_DIR}/text/text_cases.inc)
add_custom_command(OUTPUT ${text_cases}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/text
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/gen_text_cases.py ${text_cases}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gen_text_cases.py
  COMMENT "Generating text test tables")
tazmel_unit_test(text_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vstr_unicode_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/romtext_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/print_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/str_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/format_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
          ${text_cases}
  LIBS firmware sim_kernel)
target_include_directories(text_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/text)
# The message-text generator on its own: literal parsing, collection, refusals.
add_test(NAME gen_romtext_test
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/gen_romtext_test.py ${PROJECT_SOURCE_DIR}/tools/gen_romtext.py)
set_tests_properties(gen_romtext_test PROPERTIES LABELS unit)
