# SD card speed at the Python level: `ninja bench_sdcard` writes and reads a
# 1 MB file on a simulated SD card and prints KB/s, bus bytes and commands per KB.
add_custom_target(bench_sdcard
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel>
  DEPENDS tazmel
  USES_TERMINAL)
