# The interpreter core.
target_sources(firmware PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qstr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stackctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vstr.cpp)
