// The list of built-in modules: X(name, module object). Non-extensible
// modules are always found before any file; extensible ones only when no
// file of that name exists on sys.path.
#pragma once

#define OV_BUILTIN_MODULES(X)   \
    X(aesio, ov_module_aesio)       \
    X(bitmapfilter, ov_module_bitmapfilter) \
    X(bitmaptools, ov_module_bitmaptools) \
    X(board, ov_module_board)       \
    X(brevorn_bus_device, ov_module_brevorn_bus_device) \
    X(builtins, ov_module_builtins) \
    X(busdisplay, ov_module_busdisplay) \
    X(busio, ov_module_busio)       \
    X(digitalio, ov_module_digitalio) \
    X(epaperdisplay, ov_module_epaperdisplay) \
    X(displayio, ov_module_displayio) \
    X(fontio, ov_module_fontio)     \
    X(fourwire, ov_module_fourwire) \
    X(framebufferio, ov_module_framebufferio) \
    X(gc, ov_module_gc)             \
    X(getpass, ov_module_getpass)   \
    X(gifio, ov_module_gifio)       \
    X(hashlib, ov_module_hashlib)   \
    X(i2cdisplaybus, ov_module_i2cdisplaybus) \
    X(jpegio, ov_module_jpegio)     \
    X(lvfontio, ov_module_lvfontio) \
    X(math, ov_module_math)         \
    X(microcontroller, ov_module_microcontroller) \
    X(nvm, ov_module_nvm)           \
    X(msgpack, ov_module_msgpack)   \
    X(orvane, ov_module_orvane)     \
    X(os, ov_module_os)             \
    X(rainbowio, ov_module_rainbowio) \
    X(random, ov_module_random)     \
    X(rotaryio, ov_module_rotaryio) \
    X(sharpdisplay, ov_module_sharpdisplay) \
    X(sdcardio, ov_module_sdcardio) \
    X(storage, ov_module_storage)   \
    X(struct, ov_module_struct)     \
    X(supervisor, ov_module_supervisor) \
    X(terminalio, ov_module_terminalio) \
    X(tilepalettemapper, ov_module_tilepalettemapper) \
    X(sys, ov_module_sys)           \
    X(time, ov_module_time)         \
    X(usb_cdc, ov_module_usb_cdc)   \
    X(vectorio, ov_module_vectorio) \
    X(warnings, ov_module_warnings) \
    X(zlib, ov_module_zlib)

#define OV_BUILTIN_EXTENSIBLE_MODULES(X) \
    X(array, ov_module_array)             \
    X(collections, ov_module_collections) \
    X(errno, ov_module_errno)             \
    X(io, ov_module_io)                   \
    X(json, ov_module_json)
