# The port: the hardware layer, the port hooks and the board.
set(port_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(firmware PRIVATE
  ${port_dir}/zephyr_main.cpp
  ${port_dir}/supervisor/internal_flash.cpp
  ${port_dir}/supervisor/port.cpp
  ${port_dir}/supervisor/usb.cpp
  ${port_dir}/supervisor/status_led_pin.cpp
  ${port_dir}/common-hal/busio/UART.cpp
  ${port_dir}/common-hal/busio/I2C.cpp
  ${port_dir}/common-hal/busio/SPI.cpp
  ${port_dir}/common-hal/digitalio/DigitalInOut.cpp
  ${port_dir}/common-hal/rotaryio/IncrementalEncoder.cpp
  ${port_dir}/common-hal/zephyr_error.cpp
  ${port_dir}/common-hal/nvm/ByteArray.cpp
  ${port_dir}/common-hal/microcontroller/__init__.cpp
  ${port_dir}/common-hal/os/__init__.cpp
  ${port_dir}/common-hal/microcontroller/Pin.cpp
  ${port_dir}/common-hal/microcontroller/Processor.cpp
  ${port_dir}/boards/raspberrypi_rpi_pico_zephyr/board.cpp
  ${port_dir}/boards/raspberrypi_rpi_pico_zephyr/pins.cpp)
# The simulator program has its own host entry; the firmware's entry is
# reached from the simulated main thread under another name.
set_source_files_properties(${port_dir}/zephyr_main.cpp PROPERTIES COMPILE_DEFINITIONS main=sim_firmware_main)
