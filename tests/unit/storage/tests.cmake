# The drive: the flash block device over the simulated chip, the drive's
# bring-up and flush, write arbitration, and the virtual file system's paths.
tazmel_unit_test(storage_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flash_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/filesystem_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/vfs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/power_cut_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/blockdev_test.cpp
  LIBS firmware sim_kernel)
