# The .ovc writer of ovc-cross (which the firmware leaves out): its files
# taken apart, and a broad table of programs loaded back through the loader.
tazmel_unit_test(ovc_writer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_test.cpp ${PROJECT_SOURCE_DIR}/py/persistentcode_save.cpp
  LIBS firmware sim_kernel)
target_compile_definitions(ovc_writer_tests PRIVATE TAZMEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
