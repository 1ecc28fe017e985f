// Glyph lookup in built-in fonts: ASCII by position, other characters by
// their place in the font's list of extra characters.
#include "shared-module/fontio/BuiltinFont.h"

#include "py/objtuple.h"
#include "shared-bindings/fontio/Glyph.h"

ov_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t *self) {
    return OV_OBJ_FROM_PTR(self->bitmap);
}

ov_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t *self) {
    ov_obj_t items[2] = {OV_OBJ_NEW_SMALL_INT(self->width), OV_OBJ_NEW_SMALL_INT(self->height)};
    return ov_obj_new_tuple(2, items);
}

uint8_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t *self, uint32_t codepoint) {
    if (codepoint >= 0x20 && codepoint <= 0x7e) {
        return (uint8_t)(codepoint - 0x20);
    }
    // The k-th extra character (from 1) is glyph 94 + k; the index stays
    // below FONTIO_NO_GLYPH.
    const uint8_t *p = self->unicode_characters;
    const uint8_t *end = p + self->unicode_characters_len;
    uint32_t k = 1;
    while (p < end && 94 + k < FONTIO_NO_GLYPH) {
        uint32_t c = *p++;
        if (c >= 0xc0) {
            int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
            c &= 0x3fu >> more;
            while (more-- > 0 && p < end && (*p & 0xc0) == 0x80) {
                c = c << 6 | (*p++ & 0x3f);
            }
        }
        if (c == codepoint) {
            return (uint8_t)(94 + k);
        }
        k++;
    }
    return FONTIO_NO_GLYPH;
}

ov_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t *self, uint32_t codepoint) {
    uint8_t index = fontio_builtinfont_get_glyph_index(self, codepoint);
    if (index == FONTIO_NO_GLYPH) {
        return ov_const_none;
    }
    return fontio_glyph_new(OV_OBJ_FROM_PTR(self->bitmap), index, self->width, self->height, 0, 0, self->width, 0);
}
