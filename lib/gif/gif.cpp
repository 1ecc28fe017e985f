// The GIF player: block parsing, the information pass, and LZW decoding of
// one frame at a time into one line of indices, with interlaced row order,
// local colour tables, transparency and the clear-to-background disposal.
#include "gif/gif.h"

#include <string.h>

namespace {

// Reads input through the buffer; false at the end of the file or on a
// failure (img->error says which).
bool refill(gif_image_t *img) {
    img->buf_start += img->buf_len;
    img->buf_len = img->buf_pos = 0;
    int32_t left = img->file.size - img->buf_start;
    if (left <= 0) {
        if (!img->error) {
            img->error = GIF_EARLY_EOF;
        }
        return false;
    }
    int32_t want = left < GIF_READ_BUFFER ? left : GIF_READ_BUFFER;
    if (img->seek(&img->file, img->buf_start) != img->buf_start) {
        img->error = GIF_READ_ERROR;
        return false;
    }
    int32_t got = img->read(&img->file, img->buf, want);
    if (got < 0) {
        img->error = GIF_READ_ERROR;
        return false;
    }
    if (got == 0) {
        img->error = GIF_EARLY_EOF;
        return false;
    }
    img->buf_len = got > want ? want : got;
    return true;
}

bool get_byte(gif_image_t *img, uint8_t *b) {
    if (img->buf_pos >= img->buf_len && !refill(img)) {
        return false;
    }
    *b = img->buf[img->buf_pos++];
    return true;
}

bool get_bytes(gif_image_t *img, uint8_t *out, int n) {
    for (int i = 0; i < n; i++) {
        if (!get_byte(img, &out[i])) {
            return false;
        }
    }
    return true;
}

int32_t tell(const gif_image_t *img) { return img->buf_start + img->buf_pos; }

void seek_to(gif_image_t *img, int32_t pos) {
    // Inside the buffer: just move; elsewhere the next read refills.
    if (pos >= img->buf_start && pos <= img->buf_start + img->buf_len) {
        img->buf_pos = pos - img->buf_start;
        return;
    }
    img->buf_start = pos;
    img->buf_len = img->buf_pos = 0;
}

bool skip(gif_image_t *img, int32_t n) {
    int32_t pos = tell(img) + n;
    if (pos > img->file.size) {
        img->error = GIF_EARLY_EOF;
        return false;
    }
    seek_to(img, pos);
    return true;
}

// Skips a chain of sub-blocks up to and including its terminator.
bool skip_sub_blocks(gif_image_t *img) {
    uint8_t len;
    do {
        if (!get_byte(img, &len) || !skip(img, len)) {
            return false;
        }
    } while (len);
    return true;
}

unsigned u16(const uint8_t *p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }

// The first count entries of active888 are loaded: clear the rest, make the 16-bit form.
void finish_palette(gif_image_t *img, int count) {
    // Indices beyond a short table show black.
    memset(img->active888 + count * 3, 0, (size_t)(256 - count) * 3);
    if (img->palette_kind == GIF_PALETTE_RGB888) {
        return;
    }
    for (int i = 0; i < 256; i++) {
        const uint8_t *c = &img->active888[3 * i];
        uint16_t v = (uint16_t)(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
        img->active565[i] = img->palette_kind == GIF_PALETTE_RGB565_BE ? (uint16_t)((v >> 8) | (v << 8)) : v;
    }
}

void draw_line(gif_image_t *img, void *user, int line_y, int width, bool fill) {
    gif_draw_t d;
    d.user = user;
    d.x = fill ? img->clear_x : img->frame_x;
    d.y = fill ? img->clear_y : img->frame_y;
    d.line_y = line_y;
    d.width = width;
    d.pixels = img->line;
    d.palette565 = img->active565;
    d.palette888 = img->active888;
    d.has_transparency = fill ? false : img->has_transparency;
    d.transparent_index = img->transparent_index;
    d.background = img->background;
    d.background_fill = fill;
    img->draw(&d);
}

// Clears the previous frame's area to the background colour.
void clear_previous(gif_image_t *img, void *user) {
    img->clear_pending = false;
    int w = img->clear_w;
    if (img->clear_x + w > img->canvas_width) {
        w = img->canvas_width - img->clear_x;
    }
    // A canvas without an alpha channel shows the background colour also
    // where a frame with a transparent colour would clear to transparency.
    if (w <= 0) {
        return;
    }
    memset(img->line, img->background, (size_t)w);
    for (int row = 0; row < img->clear_h && img->clear_y + row < img->canvas_height; row++) {
        draw_line(img, user, row, w, true);
    }
}

// The rows of an interlaced frame come in four passes.
int next_interlaced_row(int row, int h, int *pass) {
    static const uint8_t start[4] = {0, 4, 2, 1};
    static const uint8_t step[4] = {8, 8, 4, 2};
    row += step[*pass];
    while (row >= h && *pass < 3) {
        (*pass)++;
        row = start[*pass];
    }
    return row;
}

// LZW decoding of the frame's sub-blocks; each finished row is drawn.
bool decode_image(gif_image_t *img, void *user) {
    uint8_t min_size;
    if (!get_byte(img, &min_size)) {
        return false;
    }
    if (min_size < 1 || min_size > 8) {
        img->error = GIF_DECODE_ERROR;
        return false;
    }
    const int clear = 1 << min_size, eoi = clear + 1;
    int code_size = min_size + 1;
    int next_code = eoi + 1;
    int prev = -1;
    uint8_t first = 0;

    // Pixels beyond the canvas are decoded but not kept.
    int visible = img->frame_w;
    if (img->frame_x + visible > img->canvas_width) {
        visible = img->canvas_width - img->frame_x;
    }
    if (visible < 0) {
        visible = 0;
    }
    int row = 0, col = 0, pass = 0;
    bool rows_done = img->frame_h == 0 || img->frame_w == 0;

    uint32_t bits = 0;
    int nbits = 0;
    int block_left = 0;
    bool ended = false; // end code seen or the frame is full
    for (;;) {
        // Gather enough bits for one code from the sub-blocks.
        while (nbits < code_size) {
            if (block_left == 0) {
                uint8_t len;
                if (!get_byte(img, &len)) {
                    return false;
                }
                if (len == 0) {
                    // The data ended: whatever rows were complete are shown.
                    return true;
                }
                block_left = len;
            }
            uint8_t b;
            if (!get_byte(img, &b)) {
                return false;
            }
            block_left--;
            bits |= (uint32_t)b << nbits;
            nbits += 8;
        }
        int code = (int)(bits & ((1u << code_size) - 1));
        bits >>= code_size;
        nbits -= code_size;
        if (ended) {
            continue; // the rest of the data is read past
        }
        if (code == clear) {
            code_size = min_size + 1;
            next_code = eoi + 1;
            prev = -1;
            continue;
        }
        if (code == eoi) {
            ended = true;
            continue;
        }
        int sp = 0;
        int c = code;
        if (code >= next_code) {
            // Only the code about to be defined may appear, and only after another.
            if (code > next_code || prev < 0) {
                img->error = GIF_DECODE_ERROR;
                return false;
            }
            img->stack[sp++] = first;
            c = prev;
        }
        while (c > eoi) {
            img->stack[sp++] = img->suffix[c];
            c = img->prefix[c];
        }
        if (c >= clear) {
            // A defined code always ends in a root; anything else is damage.
            img->error = GIF_DECODE_ERROR;
            return false;
        }
        img->stack[sp++] = (uint8_t)c;
        first = (uint8_t)c;
        if (prev >= 0 && next_code < GIF_MAX_CODES) {
            img->prefix[next_code] = (uint16_t)prev;
            img->suffix[next_code] = first;
            next_code++;
            if (next_code == (1 << code_size) && code_size < 12) {
                code_size++;
            }
        }
        prev = code;
        // The string comes out of the stack in order.
        while (sp > 0 && !rows_done) {
            uint8_t px = img->stack[--sp];
            if (col < visible) {
                img->line[col] = px;
            }
            if (++col == img->frame_w) {
                if (img->frame_y + row < img->canvas_height && visible > 0) {
                    draw_line(img, user, row, visible, false);
                }
                col = 0;
                if (img->interlaced) {
                    row = next_interlaced_row(row, img->frame_h, &pass);
                } else {
                    row++;
                }
                if (row >= img->frame_h) {
                    rows_done = true;
                }
            }
        }
        if (rows_done) {
            ended = true;
        }
    }
}

// Reads one graphic control extension's body (after 0x21 0xF9).
bool read_control(gif_image_t *img) {
    uint8_t len;
    if (!get_byte(img, &len)) {
        return false;
    }
    if (len >= 4) {
        uint8_t b[4];
        if (!get_bytes(img, b, 4) || !skip(img, len - 4)) {
            return false;
        }
        img->disposal = (b[0] >> 2) & 7;
        img->has_transparency = b[0] & 1;
        img->transparent_index = b[3];
        img->delay_ms = (int32_t)u16(&b[1]) * 10;
    } else if (!skip(img, len)) {
        return false;
    }
    return skip_sub_blocks(img);
}

// Reads an image descriptor (after 0x2C) and its local colour table.
bool read_descriptor(gif_image_t *img, bool keep_palette) {
    uint8_t d[9];
    if (!get_bytes(img, d, 9)) {
        return false;
    }
    img->frame_x = (int)u16(&d[0]);
    img->frame_y = (int)u16(&d[2]);
    img->frame_w = (int)u16(&d[4]);
    img->frame_h = (int)u16(&d[6]);
    img->interlaced = d[8] & 0x40;
    if (d[8] & 0x80) {
        int count = 2 << (d[8] & 7);
        if (!keep_palette) {
            return skip(img, count * 3);
        }
        if (!get_bytes(img, img->active888, count * 3)) {
            return false;
        }
        finish_palette(img, count);
    } else if (keep_palette) {
        memcpy(img->active888, img->global888, sizeof(img->active888));
        finish_palette(img, 256);
    }
    return true;
}

} // namespace

void gif_begin(gif_image_t *img, uint8_t palette_kind) {
    memset(img, 0, sizeof(*img));
    img->palette_kind = palette_kind;
}

int gif_open(gif_image_t *img, void *handle, int32_t size, gif_read_fn read, gif_seek_fn seek, gif_draw_fn draw) {
    uint8_t kind = img->palette_kind;
    gif_begin(img, kind);
    if (!read || !seek || !draw || size < 0) {
        img->error = GIF_INVALID_PARAMETER;
        return 0;
    }
    img->file.handle = handle;
    img->file.size = size;
    img->read = read;
    img->seek = seek;
    img->draw = draw;
    uint8_t h[13];
    if (!get_bytes(img, h, 13)) {
        if (img->error != GIF_READ_ERROR) {
            img->error = GIF_BAD_FILE;
        }
        return 0;
    }
    if (memcmp(h, "GIF87a", 6) != 0 && memcmp(h, "GIF89a", 6) != 0) {
        img->error = GIF_BAD_FILE;
        return 0;
    }
    img->canvas_width = (int)u16(&h[6]);
    img->canvas_height = (int)u16(&h[8]);
    if (img->canvas_width > GIF_MAX_WIDTH) {
        img->error = GIF_TOO_WIDE;
        return 0;
    }
    img->background = h[11];
    img->has_global = h[10] & 0x80;
    int count = 0;
    if (img->has_global) {
        count = 2 << (h[10] & 7);
        if (!get_bytes(img, img->global888, count * 3)) {
            if (img->error != GIF_READ_ERROR) {
                img->error = GIF_BAD_FILE;
            }
            return 0;
        }
    }
    // Without a global table the files we know of mean black and white.
    if (!img->has_global) {
        memset(img->global888 + 3, 0xff, 3);
    }
    memcpy(img->active888, img->global888, sizeof(img->active888));
    finish_palette(img, 256);
    img->first_block = img->next_block = tell(img);
    return 1;
}

void gif_reset(gif_image_t *img) {
    img->next_block = img->first_block;
    img->clear_pending = false;
}

int gif_get_info(gif_image_t *img, gif_info_t *info) {
    info->frame_count = 0;
    info->duration_ms = 0;
    info->min_delay_ms = 0;
    info->max_delay_ms = 0;
    seek_to(img, img->first_block);
    int32_t delay = 0;
    bool first = true;
    for (;;) {
        uint8_t b;
        if (!get_byte(img, &b)) {
            // A file that stops without its trailer still has its frames.
            break;
        }
        if (b == 0x3b) {
            break;
        }
        if (b == 0x21) {
            uint8_t label;
            if (!get_byte(img, &label)) {
                break;
            }
            if (label == 0xf9) {
                int32_t saved = img->delay_ms;
                img->delay_ms = 0;
                if (!read_control(img)) {
                    break;
                }
                delay = img->delay_ms;
                img->delay_ms = saved;
            } else if (!skip_sub_blocks(img)) {
                break;
            }
        } else if (b == 0x2c) {
            uint8_t d[9];
            if (!get_bytes(img, d, 9)) {
                break;
            }
            if ((d[8] & 0x80) && !skip(img, (2 << (d[8] & 7)) * 3)) {
                break;
            }
            uint8_t min_size;
            if (!get_byte(img, &min_size) || !skip_sub_blocks(img)) {
                break;
            }
            info->frame_count++;
            info->duration_ms += delay;
            if (first || delay < info->min_delay_ms) {
                info->min_delay_ms = delay;
            }
            if (first || delay > info->max_delay_ms) {
                info->max_delay_ms = delay;
            }
            first = false;
            delay = 0;
        } else {
            break; // not a block: the rest is damage
        }
    }
    int err = img->error;
    img->error = GIF_SUCCESS;
    if (err == GIF_READ_ERROR) {
        img->error = err;
        return 0;
    }
    return 1;
}

int gif_play_frame(gif_image_t *img, int32_t *delay_ms, void *user) {
    *delay_ms = 0;
    img->error = GIF_SUCCESS;
    if (!img->read) {
        img->error = GIF_FILE_NOT_OPEN;
        return -1;
    }
    if (img->clear_pending) {
        clear_previous(img, user);
    }
    seek_to(img, img->next_block);
    img->delay_ms = 0;
    img->has_transparency = false;
    img->disposal = 0;
    bool restarted = img->next_block == img->first_block;
    for (;;) {
        uint8_t b;
        if (!get_byte(img, &b)) {
            if (img->error == GIF_EARLY_EOF) {
                b = 0x3b; // a missing trailer ends the animation
                img->error = GIF_SUCCESS;
            } else {
                return -1;
            }
        }
        if (b == 0x3b || (b != 0x21 && b != 0x2c)) {
            if (b != 0x3b) {
                img->error = GIF_DECODE_ERROR;
                return -1;
            }
            if (restarted) {
                img->error = GIF_EMPTY_FRAME; // no frame at all
                return -1;
            }
            // Past the last frame: start again.
            seek_to(img, img->first_block);
            img->next_block = img->first_block;
            restarted = true;
            continue;
        }
        if (b == 0x21) {
            uint8_t label;
            if (!get_byte(img, &label)) {
                return -1;
            }
            bool ok = label == 0xf9 ? read_control(img) : skip_sub_blocks(img);
            if (!ok) {
                return -1;
            }
            continue;
        }
        if (!read_descriptor(img, true)) {
            return -1;
        }
        if (!decode_image(img, user)) {
            if (img->error == GIF_EARLY_EOF) {
                img->error = GIF_DECODE_ERROR;
            }
            return -1;
        }
        break;
    }
    // Read past what follows the frame's data up to the next block, so that
    // the last frame is known as such.
    if (img->error) {
        return -1;
    }
    int32_t after = tell(img);
    img->next_block = after;
    *delay_ms = img->delay_ms;
    if (img->disposal == 2) {
        img->clear_pending = true;
        img->clear_x = img->frame_x;
        img->clear_y = img->frame_y;
        img->clear_w = img->frame_w;
        img->clear_h = img->frame_h;
    }
    // Is there another frame? Look for the next image descriptor.
    for (;;) {
        uint8_t b;
        if (!get_byte(img, &b) || b == 0x3b) {
            img->error = GIF_SUCCESS;
            return 0;
        }
        if (b == 0x2c) {
            return 1;
        }
        if (b != 0x21) {
            img->error = GIF_SUCCESS;
            return 0;
        }
        uint8_t label;
        if (!get_byte(img, &label) || !skip_sub_blocks(img)) {
            img->error = GIF_SUCCESS;
            return 0;
        }
    }
}

int gif_get_last_error(const gif_image_t *img) { return img->error; }
int gif_get_canvas_width(const gif_image_t *img) { return img->canvas_width; }
int gif_get_canvas_height(const gif_image_t *img) { return img->canvas_height; }
