# The emulated ARM board's port (the target build): the port layer, the
# program `tazmel-qemu.elf` for the emulator, its size report and the tests
# under emulation.
set(qemu_dir ${CMAKE_CURRENT_LIST_DIR})

# Modules whose hardware this board lacks: left out of the build and of the
# module table. One line each: the module's folder name, then why.
set(qemu_left_out
  board "the board's pins: the emulated board has no GPIO"
  busio "I2C, SPI and UART on pins: none on the emulated board (its one UART is the console)"
  digitalio "digital pins: none on the emulated board"
  microcontroller "its Pin type and pin table are the board's GPIO, which the emulated board lacks"
  hashlib "its digests are Mbed TLS's, of which the ARM toolchain has no copy"
  zlib "its inflater is the zlib library's, of which the ARM toolchain has no copy"
  busdisplay "a display on SPI or I2C pins: no buses or pins on the emulated board"
  fourwire "a display bus on SPI and GPIO: none on the emulated board"
  i2cdisplaybus "a display bus on I2C: none on the emulated board"
  rotaryio "encoders on pins: none on the emulated board"
  brevorn_bus_device "devices on I2C and SPI buses: none on the emulated board"
  epaperdisplay "e-paper panels on a display bus over SPI or I2C: no buses on the emulated board"
  framebufferio "frame-buffer displays live in the display slot beside bus displays, which the emulated board leaves out, and its only provider needs SPI"
  sharpdisplay "a memory display on SPI with a chip-select pin: no buses or pins on the emulated board"
  nvm "the board flash's nvm partition: the emulated board has no flash chip"
  usb_cdc "the USB serial channels: the emulated board has no USB device (its console is its UART)"
  sdcardio "an SD card on an SPI bus with a chip-select pin: no buses or pins on the emulated board"
)

target_sources(firmware PRIVATE
  ${qemu_dir}/libc_glue.cpp
  ${qemu_dir}/semihosting.cpp
  ${qemu_dir}/supervisor/port.cpp
  ${qemu_dir}/supervisor/usb.cpp
  ${qemu_dir}/supervisor/internal_flash.cpp
  ${qemu_dir}/supervisor/status_led_pin.cpp
  ${qemu_dir}/common-hal/busio/UART.cpp
  ${qemu_dir}/common-hal/microcontroller/__init__.cpp
  ${qemu_dir}/common-hal/microcontroller/Pin.cpp
  ${qemu_dir}/common-hal/microcontroller/Processor.cpp
  ${qemu_dir}/common-hal/os/__init__.cpp
  ${qemu_dir}/board/board.cpp)
target_include_directories(firmware PUBLIC ${qemu_dir}/include)

# The list above, applied: the modules' own folders leave the firmware's
# sources, and the port's configuration tells the module table.
set(qemu_left_out_h "// Generated from ports/qemu-arm/port.cmake: modules this port leaves out.\n#pragma once\n")
get_target_property(qemu_fw_sources firmware SOURCES)
list(LENGTH qemu_left_out n)
set(i 0)
while(i LESS n)
  list(GET qemu_left_out ${i} module)
  math(EXPR i "${i} + 2")
  list(FILTER qemu_fw_sources EXCLUDE REGEX "/shared-(bindings|module)/${module}/")
  string(APPEND qemu_left_out_h "#define OV_PORT_LEFT_OUT_${module} 0,\n")
endwhile()
set_property(TARGET firmware PROPERTY SOURCES ${qemu_fw_sources})
file(WRITE ${CMAKE_BINARY_DIR}/genhdr/qemu_left_out.h.new "${qemu_left_out_h}")
file(COPY_FILE ${CMAKE_BINARY_DIR}/genhdr/qemu_left_out.h.new ${CMAKE_BINARY_DIR}/genhdr/qemu_left_out.h ONLY_IF_DIFFERENT)

# The program links the firmware's objects themselves rather than its
# archives, so that the link map names each object's folder (the size
# report's); unused code goes by --gc-sections all the same.
add_executable(tazmel-qemu ${qemu_dir}/startup.cpp ${qemu_dir}/qemu_main.cpp
  $<TARGET_OBJECTS:firmware> $<TARGET_OBJECTS:tazmel_libs>)
set_target_properties(tazmel-qemu PROPERTIES SUFFIX .elf LINK_DEPENDS ${qemu_dir}/mps2_an385.ld)
target_include_directories(tazmel-qemu PRIVATE $<TARGET_PROPERTY:firmware,INCLUDE_DIRECTORIES>)
target_link_libraries(tazmel-qemu PRIVATE tazmel_fw_flags m)
add_dependencies(tazmel-qemu firmware tazmel_libs)
target_link_options(tazmel-qemu PRIVATE -T${qemu_dir}/mps2_an385.ld
  -Wl,-Map=${CMAKE_CURRENT_BINARY_DIR}/tazmel-qemu.map -Wl,--print-memory-usage)

# `ninja size`: sections per folder and the largest functions.
add_custom_target(size
  COMMAND ${TAZMEL_PYTHON} ${qemu_dir}/size_report.py --elf $<TARGET_FILE:tazmel-qemu>
          --map ${CMAKE_CURRENT_BINARY_DIR}/tazmel-qemu.map --source-dir ${PROJECT_SOURCE_DIR}
          --size ${CMAKE_SIZE} --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP}
  DEPENDS tazmel-qemu ${qemu_dir}/size_report.py
  USES_TERMINAL)

enable_testing()
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/arm ${CMAKE_CURRENT_BINARY_DIR}/tests-arm)
