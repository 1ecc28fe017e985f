// Glyph lookup for the terminal: built-in fonts by position, on-disk fonts
// through their glyph cache.
#include "shared-module/terminalio/font_glyphs.h"

#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/lvfontio/OnDiskFont.h"

// Sorts a font object by its type, and the lookup and release functions ask again on each call to
// choose the right cast. Both kinds of lookup report a missing glyph as 0xffff, whatever marker
// the font itself uses.
terminalio_font_kind_t terminalio_font_kind(ov_obj_t font) {
    if (ov_obj_is_type(font, &fontio_builtinfont_type)) {
        return TERMINALIO_FONT_BUILTIN;
    }
    if (ov_obj_is_type(font, &lvfontio_ondiskfont_type)) {
        return TERMINALIO_FONT_ONDISK;
    }
    return TERMINALIO_FONT_NONE;
}

uint16_t terminalio_font_cache_glyph(ov_obj_t font, uint32_t c, bool *full_width) {
    *full_width = false;
    switch (terminalio_font_kind(font)) {
        case TERMINALIO_FONT_BUILTIN: {
            uint8_t index = fontio_builtinfont_get_glyph_index((const fontio_builtinfont_t *)OV_OBJ_TO_PTR(font), c);
            return index == FONTIO_NO_GLYPH ? 0xffff : index;
        }
        case TERMINALIO_FONT_ONDISK: {
            int16_t slot =
                common_hal_lvfontio_ondiskfont_cache_glyph((lvfontio_ondiskfont_t *)OV_OBJ_TO_PTR(font), c, full_width);
            // Slots are signed 16-bit, so a valid one is at most 0x7fff and cannot be mistaken for
            // 0xffff.
            return slot < 0 ? 0xffff : (uint16_t)slot;
        }
        default:
            return 0xffff;
    }
}

void terminalio_font_release_glyph(ov_obj_t font, uint16_t index) {
    // Other fonts are ignored, so callers can release a glyph without knowing the font's kind.
    if (terminalio_font_kind(font) == TERMINALIO_FONT_ONDISK) {
        common_hal_lvfontio_ondiskfont_release_glyph((lvfontio_ondiskfont_t *)OV_OBJ_TO_PTR(font), index);
    }
}
