# Library module throughput: `ninja bench_library` times json, msgpack,
# SHA-256, AES-CTR and zlib.decompress in the simulator and in the system's
# Python on the same data, in MB/s.
add_custom_target(bench_library
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel>
  DEPENDS tazmel
  USES_TERMINAL)
