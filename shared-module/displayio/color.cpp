// Colour measures, ordered noise and the conversion of 24-bit colours to the
// native pixel formats of displays (16-bit, grey levels, 8-bit, 4-bit, the
// accent-colour panels).
#include "shared-module/displayio/color.h"

// Turns 24-bit colours into pixel values for a display, and unpacks several packed formats back to
// 24 bits. Luma, chroma and hue are the measures used to pick grey levels and palette entries,
// while the noise functions supply a repeatable value for each position. displayio_convert_color
// ties these together: it adds noise if asked, then takes the first branch that fits the colour
// space. No state is kept, so equal inputs give equal outputs.
uint8_t displayio_colorconverter_compute_luma(uint32_t c) {
    uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    return (uint8_t)((r * 19 + g * 182 + b * 54) / 255);
}

// The spread between the strongest and weakest channel: 0 for any grey, 255 for a pure primary.
uint8_t displayio_colorconverter_compute_chroma(uint32_t c) {
    uint8_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    uint8_t max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    uint8_t min = r < g ? (r < b ? r : b) : (g < b ? g : b);
    return (uint8_t)(max - min);
}

// Maps the colour circle to 0 to 239, with 40 steps per sextant: pure red is 0, green 80 and blue
// 160. Greys have no hue and return 0 like red, so callers must check the chroma as well.
uint8_t displayio_colorconverter_compute_hue(uint32_t c) {
    int32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    int32_t max = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int32_t chroma = displayio_colorconverter_compute_chroma(c);
    if (chroma == 0) {
        return 0;
    }
    int32_t hue;
    if (max == r) {
        hue = ((g - b) * 40 / chroma) % 240;
    } else if (max == g) {
        hue = ((b - r) + 2 * chroma) * 40 / chroma;
    } else {
        hue = ((r - g) + 4 * chroma) * 40 / chroma;
    }
    // Reds leaning to blue come out negative and wrap to the top of the circle: 0xFF0080 gives
    // -20, stored as 220.
    if (hue < 0) {
        hue += 240;
    }
    return (uint8_t)hue;
}

// An integer hash whose unsigned arithmetic wraps by design. The mask keeps 31 bits, which are
// then scaled to the range 0 to 255.
uint32_t displayio_colorconverter_dither_noise_1(uint32_t n) {
    n = n ^ (n >> 13);
    uint32_t m = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7fffffffu;
    return (uint32_t)((float)m * (1.0f / 2147483648.0f) * 255.0f);
}

uint32_t displayio_colorconverter_dither_noise_2(uint32_t x, uint32_t y) {
    return displayio_colorconverter_dither_noise_1(x + y * 0xffffu);
}

uint32_t displayio_colorspace_to_rgb888(displayio_colorspace_t colorspace, uint32_t v) {
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_RGB555_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED:
            // The byte order is undone first, so the unpacking below handles swapped and unswapped
            // formats alike.
            v = ((v & 0xff) << 8) | ((v >> 8) & 0xff);
            break;
        default:
            break;
    }
    uint32_t r, g, b;
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            r = ((v >> 11) & 0x1f) << 3;
            g = ((v >> 5) & 0x3f) << 2;
            b = (v & 0x1f) << 3;
            break;
        case DISPLAYIO_COLORSPACE_RGB555:
        case DISPLAYIO_COLORSPACE_RGB555_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR555:
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED: {
            uint32_t c1 = (v >> 10) & 0x1f, c2 = (v >> 5) & 0x1f, c3 = v & 0x1f;
            // Repeating the top bits in the low ones stretches five bits over the full range: 31
            // becomes 255 and 0 stays 0.
            r = (c1 << 3) | (c1 >> 2);
            g = (c2 << 3) | (c2 >> 2);
            b = (c3 << 3) | (c3 >> 2);
            break;
        }
        case DISPLAYIO_COLORSPACE_L8: {
            uint32_t l = v & 0xff;
            // The grey level is copied into all three channels: 0x80 becomes 0x808080.
            return l * 0x010101u;
        }
        default:
            // Any other colour space returns its value unchanged.
            return v;
    }
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR555:
        // The unpacking took the top field as red, but in these formats it holds blue, so the two
        // are exchanged.
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED: {
            uint32_t t = r;
            r = b;
            b = t;
            break;
        }
        default:
            break;
    }
    return (r << 16) | (g << 8) | b;
}

namespace {

// Whether hue h lies within 10 steps of the accent hue a on the circle.
bool near_hue(uint8_t h, uint8_t a) {
    int d = (int)a - (int)h;
    return (d >= -10 && d <= 10) || d <= -220 || d >= 220;
}

// Clamps the sum, since 250 + 7 would otherwise carry into the neighbouring channel when the
// colour is packed again.
uint32_t cap_add(uint32_t channel, uint32_t noise) {
    uint32_t v = channel + noise;
    return v > 255 ? 255 : v;
}

uint32_t six_color(uint8_t chroma, uint8_t luma, uint8_t hue) {
    // Weakly coloured pixels become entry 0 or 1 by brightness, split at luma 128. Only stronger
    // colours are sorted by hue, where 3 covers both ends of the circle.
    if (chroma < 64) {
        return luma >> 7;
    }
    if (hue >= 10 && hue <= 62) {
        return 2;
    }
    if (hue >= 63 && hue <= 126) {
        return 6;
    }
    if (hue >= 127 && hue <= 211) {
        return 5;
    }
    return 3;
}

uint32_t seven_color(uint8_t chroma, uint8_t luma, uint8_t hue) {
    if (chroma < 64) {
        return luma >> 7;
    }
    // Entry 4 covers both ends of the hue circle, so it appears here and again as the final
    // fallback.
    if (hue < 10) {
        return 4;
    }
    if (hue <= 30) {
        return 6;
    }
    if (hue <= 62) {
        return 5;
    }
    if (hue <= 126) {
        return 2;
    }
    if (hue <= 211) {
        return 3;
    }
    return 4;
}

} // namespace

void displayio_convert_color(const _displayio_colorspace_t *cs, bool dither, const displayio_input_pixel_t *input,
                             displayio_output_pixel_t *output) {
    uint32_t c = input->pixel;
    uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    if (dither) {
        uint32_t nr = displayio_colorconverter_dither_noise_2(input->tile_x, input->tile_y);
        // The offsets of 33 give each channel its own noise value, so the dots do not shift all
        // channels together.
        uint32_t ng = displayio_colorconverter_dither_noise_2(input->tile_x + 33, input->tile_y);
        uint32_t nb = displayio_colorconverter_dither_noise_2(input->tile_x, input->tile_y + 33);
        if (cs->depth == 16) {
            // Noise covers only the bits that packing drops: three for red and blue, two for
            // green.
            r = cap_add(r, nr & 7);
            g = cap_add(g, ng & 3);
            b = cap_add(b, nb & 7);
        } else {
            // At depth 4 the mask is 15; from depth 8 upward it is 0 and dithering changes no
            // channel.
            uint32_t m = cs->depth < 8 ? (0xffu >> cs->depth) : 0;
            r = cap_add(r, nr & m);
            g = cap_add(g, ng & m);
            b = cap_add(b, nb & m);
        }
        // The measures below read c, not the separate channels, so the noise must be packed back
        // into it.
        c = (r << 16) | (g << 8) | b;
    }
    output->opaque = true;
    if (cs->depth == 16) {
        uint32_t p = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        if (cs->reverse_bytes_in_word) {
            p = ((p & 0xff) << 8) | (p >> 8);
        }
        output->pixel = p;
        return;
    }
    // Tested before the plain grey branch, because an accent panel may also set grayscale and
    // would lose its accent there.
    if (cs->tricolor || cs->fourcolor) {
        uint8_t luma = displayio_colorconverter_compute_luma(c);
        uint32_t v = cs->depth <= 8 ? (uint32_t)(luma >> (8 - cs->depth)) : luma;
        uint8_t chroma = displayio_colorconverter_compute_chroma(c);
        uint8_t hue = displayio_colorconverter_compute_hue(c);
        if (cs->tricolor) {
            bool accent = chroma > 16 && near_hue(hue, cs->tricolor_hue);
            // Two kinds of output from one test: without grayscale, accent pixels are 1 and all
            // others 0; with it, accent pixels are 0 and the rest keep their grey level.
            if (!cs->grayscale) {
                v = accent ? 1 : 0;
            } else if (accent) {
                v = 0;
            }
        } else {
            // Drops one bit so the grey levels leave room for the accents: at depth 2, luma gives
            // 0 to 1, and 2 and 3 mark the hues. If both hues match, the second one wins.
            v >>= 1;
            if (chroma > 16) {
                if (near_hue(hue, cs->tricolor_hue)) {
                    v = 2;
                }
                if (near_hue(hue, cs->fourcolor_hue)) {
                    v = 3;
                }
            }
        }
        output->pixel = v;
        return;
    }
    if (cs->grayscale && cs->depth <= 8) {
        uint8_t luma = displayio_colorconverter_compute_luma(c);
        // Picks depth bits of the luma starting at grayscale_bit: with depth 1 and bit 7, luma 182
        // gives 1.
        output->pixel = (uint32_t)(luma >> cs->grayscale_bit) & ((1u << cs->depth) - 1);
        return;
    }
    if (cs->depth == 24 || cs->depth == 32) {
        output->pixel = c;
        return;
    }
    if (cs->depth == 8) {
        // Three bits of red, three of green and two of blue, from the top down.
        output->pixel = ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
        return;
    }
    if (cs->depth == 4) {
        if (cs->sixcolor || cs->sevencolor) {
            uint8_t luma = displayio_colorconverter_compute_luma(c);
            uint8_t chroma = displayio_colorconverter_compute_chroma(c);
            uint8_t hue = displayio_colorconverter_compute_hue(c);
            output->pixel = cs->sixcolor ? six_color(chroma, luma, hue) : seven_color(chroma, luma, hue);
        } else {
            // One bit per channel, set from 128 upward, with the lowest bit left clear: white
            // gives 14.
            output->pixel = ((r >> 7) << 3) | ((g >> 7) << 2) | ((b >> 7) << 1);
        }
        return;
    }
    // No branch fitted the colour space: the pixel is marked transparent and its value is left
    // unwritten.
    output->opaque = false;
}
