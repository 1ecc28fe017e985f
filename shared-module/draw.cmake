# The drawing modules beside the display stack: bitmap tools, bitmap
# filters, vector shapes, the tile palette mapper, and the e-paper,
# frame-buffer and memory displays.
foreach(mod bitmaptools bitmapfilter vectorio tilepalettemapper epaperdisplay framebufferio sharpdisplay)
  file(GLOB mod_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/shared-bindings/${mod}/*.cpp ${PROJECT_SOURCE_DIR}/shared-module/${mod}/*.cpp)
  target_sources(firmware PRIVATE ${mod_sources})
endforeach()
