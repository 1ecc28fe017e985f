# Drive speed at the Python level: `ninja bench_storage` writes and reads a
# 200 KB file on the simulated drive and prints KB/s and flash erases per KB.
add_custom_target(bench_storage
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel>
  DEPENDS tazmel
  USES_TERMINAL)
