target_sources(tazmel_libs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ff_volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ff_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ff_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ff_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ff_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ff_mkfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ff_exfat.cpp)
