target_sources(tazmel_libs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gif.cpp)
