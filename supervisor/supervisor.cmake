# The portable supervisor, and the Python modules' bindings and shared implementations.
set(sup_dir ${CMAKE_CURRENT_LIST_DIR}/shared)
target_sources(firmware PRIVATE
  ${sup_dir}/background_callback.cpp
  ${sup_dir}/display.cpp
  ${sup_dir}/filesystem.cpp
  ${sup_dir}/flash.cpp
  ${sup_dir}/gc_collect.cpp
  ${sup_dir}/reload.cpp
  ${sup_dir}/safe_mode.cpp
  ${sup_dir}/serial.cpp
  ${sup_dir}/settings.cpp
  ${sup_dir}/stack.cpp
  ${sup_dir}/status_bar.cpp
  ${sup_dir}/status_leds.cpp
  ${sup_dir}/tick.cpp
  ${sup_dir}/workflow.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/supervisor/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/os/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/storage/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/os/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/storage/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/supervisor/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/util.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/board/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/busio/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/busio/I2C.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/busio/SPI.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/busio/UART.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/digitalio/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/digitalio/DigitalInOut.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/microcontroller/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/microcontroller/Pin.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/microcontroller/Processor.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/microcontroller/ResetReason.cpp)
