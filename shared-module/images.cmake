# The image modules: gifio (recording and playing GIFs) and jpegio (JPEG
# decoding); their decoders are lib/gif and lib/jpeg.
foreach(mod gifio jpegio)
  file(GLOB mod_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/shared-bindings/${mod}/*.cpp ${PROJECT_SOURCE_DIR}/shared-module/${mod}/*.cpp)
  target_sources(firmware PRIVATE ${mod_sources})
endforeach()
