# The library modules with a binding and a shared implementation (msgpack,
# hashlib, aesio, zlib, rainbowio, warnings), and the two system libraries
# behind them: the digests of Mbed TLS and the inflater of zlib.
foreach(mod msgpack hashlib aesio zlib rainbowio warnings)
  file(GLOB mod_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/shared-bindings/${mod}/*.cpp ${PROJECT_SOURCE_DIR}/shared-module/${mod}/*.cpp)
  target_sources(firmware PRIVATE ${mod_sources})
endforeach()

# The host build takes Debian's i386 copies. The emulated ARM board's port
# has neither library and leaves hashlib and zlib out (ports/qemu-arm).
if(TAZMEL_TARGET_ARM)
  return()
endif()
find_package(ZLIB REQUIRED)
# Mbed TLS 2.28 ships no CMake package in Debian: its header and its crypto
# library are looked up directly.
find_path(MBEDTLS_INCLUDE_DIR mbedtls/sha256.h REQUIRED)
find_library(MBEDCRYPTO_LIBRARY NAMES mbedcrypto REQUIRED)
add_library(tazmel_mbedcrypto INTERFACE)
target_include_directories(tazmel_mbedcrypto INTERFACE ${MBEDTLS_INCLUDE_DIR})
target_link_libraries(tazmel_mbedcrypto INTERFACE ${MBEDCRYPTO_LIBRARY})
target_link_libraries(firmware PUBLIC ZLIB::ZLIB tazmel_mbedcrypto)
