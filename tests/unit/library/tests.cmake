# The library modules' cores without the interpreter: the compact AES
# against the key schedule and cipher rounds of the standard's examples,
# and the strict UTF-8 check that JSON and MessagePack text must pass.
tazmel_unit_test(library_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/aes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/utf8_strict_test.cpp
  LIBS firmware sim_kernel)
