// libFuzzer target for the GIF player of lib/gif: the input is a file, read
// through the player's callbacks from an exact-size copy (AddressSanitizer
// sees any read past it), with failures of the medium injected at a chosen
// read. Whatever the file holds, the player must answer with a result, keep
// every line it draws inside the canvas (drawn into a canvas of exactly its
// size), never report a delay for a failed frame, and keep playing after the
// last frame by starting again.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gif/gif.h"

namespace {

struct Source {
    const uint8_t *data;
    int32_t size;
    int reads;
    int fail_at; // the read that fails (0: none)
    uint16_t *canvas;
    int w, h;
    long pixels;
};

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "gif_fuzz: %s\n", what);
    abort();
}

int32_t read_cb(gif_file_t *f, uint8_t *buf, int32_t len) {
    Source *s = (Source *)f->handle;
    if (++s->reads == s->fail_at) {
        return -1;
    }
    if (f->pos < 0 || f->pos > s->size) {
        fail("read from outside the file");
    }
    int32_t n = s->size - f->pos < len ? s->size - f->pos : len;
    memcpy(buf, s->data + f->pos, (size_t)n);
    f->pos += n;
    return n;
}

int32_t seek_cb(gif_file_t *f, int32_t pos) {
    Source *s = (Source *)f->handle;
    f->pos = pos < 0 ? 0 : pos > s->size ? s->size : pos;
    return f->pos;
}

void draw_cb(gif_draw_t *d) {
    Source *s = (Source *)d->user;
    int y = d->y + d->line_y;
    if (d->width <= 0 || d->x < 0 || d->x + d->width > s->w || y < 0 || y >= s->h) {
        fail("line outside the canvas");
    }
    uint16_t *row = s->canvas + (size_t)y * s->w + d->x;
    for (int i = 0; i < d->width; i++) {
        uint8_t p = d->pixels[i];
        if (!(d->has_transparency && p == d->transparent_index)) {
            row[i] = d->palette565[p] ^ d->palette888[3 * p];
        }
    }
    s->pixels += d->width;
}

gif_image_t img; // 20 KB: not on the fuzzer's stack

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte chooses the palette form and the read that fails.
    uint8_t ctl = data[0];
    uint8_t *copy = (uint8_t *)malloc(size - 1 ? size - 1 : 1);
    memcpy(copy, data + 1, size - 1);
    Source s = {copy, (int32_t)(size - 1), 0, (ctl & 0x80) ? (ctl & 0x1f) + 1 : 0, nullptr, 0, 0, 0};
    gif_begin(&img, (ctl >> 5) & 1 ? GIF_PALETTE_RGB565 : GIF_PALETTE_RGB565_BE);
    if (gif_open(&img, &s, s.size, read_cb, seek_cb, draw_cb)) {
        s.w = gif_get_canvas_width(&img);
        s.h = gif_get_canvas_height(&img);
        if (s.w > GIF_MAX_WIDTH) {
            fail("accepted a canvas wider than the limit");
        }
        s.canvas = (uint16_t *)malloc((size_t)s.w * (size_t)s.h * 2 + 1);
        gif_info_t info;
        if (gif_get_info(&img, &info)) {
            if (info.frame_count < 0 || info.min_delay_ms > info.max_delay_ms ||
                info.max_delay_ms > 655350 || info.duration_ms < info.max_delay_ms) {
                fail("inconsistent information pass");
            }
        }
        // Every frame and a second round, bounded.
        for (int i = 0; i < 2 * 64 + 2; i++) {
            int32_t delay = -1;
            int r = gif_play_frame(&img, &delay, &s);
            if (r < 0) {
                if (delay != 0) {
                    fail("a delay for a failed frame");
                }
                if (gif_get_last_error(&img) == GIF_SUCCESS) {
                    fail("a failure without an error");
                }
                break;
            }
            if (delay < 0 || delay > 655350) {
                fail("delay out of range");
            }
        }
        free(s.canvas);
    } else if (gif_get_last_error(&img) == GIF_SUCCESS) {
        fail("a refused file without an error");
    }
    free(copy);
    return 0;
}
