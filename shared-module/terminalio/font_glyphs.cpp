// Glyph lookup for the terminal: built-in fonts by position.
#include "shared-module/terminalio/font_glyphs.h"

#include "shared-module/fontio/BuiltinFont.h"

terminalio_font_kind_t terminalio_font_kind(ov_obj_t font) {
    if (ov_obj_is_type(font, &fontio_builtinfont_type)) {
        return TERMINALIO_FONT_BUILTIN;
    }
    return TERMINALIO_FONT_NONE;
}

uint16_t terminalio_font_cache_glyph(ov_obj_t font, uint32_t c, bool *full_width) {
    *full_width = false;
    if (terminalio_font_kind(font) == TERMINALIO_FONT_BUILTIN) {
        uint8_t index = fontio_builtinfont_get_glyph_index((const fontio_builtinfont_t *)OV_OBJ_TO_PTR(font), c);
        return index == FONTIO_NO_GLYPH ? 0xffff : index;
    }
    return 0xffff;
}

void terminalio_font_release_glyph(ov_obj_t, uint16_t) {}
