# The display stack: displayio, the bus displays and their buses.
target_sources(firmware PRIVATE
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/area.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/bmp.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/color.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/display_core.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/Bitmap.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/ColorConverter.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/Group.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/OnDiskBitmap.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/Palette.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/TileGrid.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/displayio/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/busdisplay/BusDisplay.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/displayio/Bitmap.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/displayio/ColorConverter.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/displayio/Group.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/displayio/OnDiskBitmap.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/displayio/Palette.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/displayio/TileGrid.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/displayio/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/busdisplay/BusDisplay.cpp)
target_sources(firmware PRIVATE
  ${PROJECT_SOURCE_DIR}/shared-module/fourwire/FourWire.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/i2cdisplaybus/I2CDisplayBus.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/fourwire/FourWire.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/i2cdisplaybus/I2CDisplayBus.cpp)
