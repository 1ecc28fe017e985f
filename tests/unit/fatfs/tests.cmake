# The FAT library against a RAM disk, and against the host's FAT tools
# (dosfstools and mtools; those tests skip when the tools are missing), and
# exFAT volumes against exfatprogs (those fail when it is missing).
tazmel_unit_test(fatfs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fatfs_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/volume_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dir_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tools_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exfat_test.cpp
  LIBS tazmel_libs)
