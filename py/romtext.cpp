// Expansion of stored message texts.
#include "py/romtext.h"

#include <string.h>

size_t decompress_length(ov_rom_error_text_t compressed) { return strlen((const char *)compressed) + 1; }

char *decompress(ov_rom_error_text_t compressed, char *buf) {
    strcpy(buf, (const char *)compressed);
    return buf;
}
