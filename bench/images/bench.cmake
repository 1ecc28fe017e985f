# Image decoding: `ninja bench_images` times lib/jpeg at every scale and
# lib/gif over a 50-frame animation, on the host CPU, against djpeg and PIL on
# the same files, and jpegio and gifio in the simulator; and reports the
# memory each decoder uses.
add_executable(bench_decoders EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench_decoders.cpp
  ${PROJECT_SOURCE_DIR}/lib/gif/gif.cpp ${PROJECT_SOURCE_DIR}/lib/jpeg/jpeg.cpp)
target_include_directories(bench_decoders PRIVATE ${PROJECT_SOURCE_DIR}/lib)
target_link_libraries(bench_decoders PRIVATE pthread)
add_custom_target(bench_images
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:bench_decoders> $<TARGET_FILE:tazmel>
  DEPENDS bench_decoders tazmel
  USES_TERMINAL)
