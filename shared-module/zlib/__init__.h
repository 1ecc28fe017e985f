// DEFLATE decompression with zlib, gzip or raw framing, over the zlib
// library's inflater.
#pragma once

#include "py/obj.h"

// wbits >= 16: gzip, wbits < 0: raw DEFLATE, else zlib. Returns a bytearray.
ov_obj_t common_hal_zlib_decompress(const uint8_t *data, size_t len, ov_int_t wbits);
