// Message texts stored compressed in read-only memory and expanded on the
// fly when printed or raised.
#pragma once

#include <stddef.h>

// One record per distinct text: the expanded length, then the code bits.
struct compressed_string;
typedef const struct compressed_string *ov_rom_error_text_t;

// The record of a message text written in the source. Texts are stored as
// written until the build compresses them; the decoder below hides which.
#define OV_COMPRESSED_ROM_TEXT(s) ((ov_rom_error_text_t)(const void *)(s))

// Bytes needed for the expanded text and its NUL.
size_t decompress_length(ov_rom_error_text_t compressed);
// Expands into buf (at least decompress_length bytes); returns buf.
char *decompress(ov_rom_error_text_t compressed, char *buf);
