# The text terminal and the fonts it draws with: terminalio, fontio, lvfontio and the
# console's built-in font, generated from Debian's misc-fixed 6x12 bitmap font
# (xfonts-base) at build time.
find_file(TAZMEL_TERMINAL_FONT_PCF 6x12.pcf.gz PATHS /usr/share/fonts/X11/misc NO_DEFAULT_PATH REQUIRED
  DOC "the 6x12 bitmap font the console's built-in font is made from (Debian package xfonts-base)")
set(terminal_font_cpp ${CMAKE_CURRENT_BINARY_DIR}/genhdr/terminal_font.cpp)
add_custom_command(
  OUTPUT ${terminal_font_cpp}
  COMMAND ${TAZMEL_PYTHON} ${PROJECT_SOURCE_DIR}/tools/gen_terminal_font.py ${TAZMEL_TERMINAL_FONT_PCF} ${terminal_font_cpp}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_terminal_font.py ${TAZMEL_TERMINAL_FONT_PCF}
  COMMENT "The console's built-in font")
target_sources(firmware PRIVATE
  ${terminal_font_cpp}
  ${PROJECT_SOURCE_DIR}/shared-module/fontio/BuiltinFont.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/lvfontio/OnDiskFont.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/lvfontio/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/lvfontio/OnDiskFont.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/terminalio/Terminal.cpp
  ${PROJECT_SOURCE_DIR}/shared-module/terminalio/font_glyphs.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/fontio/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/fontio/BuiltinFont.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/fontio/Glyph.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/terminalio/__init__.cpp
  ${PROJECT_SOURCE_DIR}/shared-bindings/terminalio/Terminal.cpp)
