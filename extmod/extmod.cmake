# The virtual file system and its FAT binding.
file(GLOB tazmel_extmod_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(firmware PRIVATE ${tazmel_extmod_sources})
