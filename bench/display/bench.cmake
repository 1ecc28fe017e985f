# Display refresh speed: `ninja bench_display` refreshes a 320x240 RGB565
# panel on the simulated SPI bus, whole screen and a moving 16x16 sprite.
add_custom_target(bench_display
  COMMAND ${TAZMEL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run.py $<TARGET_FILE:tazmel>
  DEPENDS tazmel
  USES_TERMINAL)
