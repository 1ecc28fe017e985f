// The GIF and JPEG decoders of lib/ on the host CPU: frames per second and
// the memory each uses (its state, its work area, and the deepest stack its
// calls reach beyond an idle thread's, on a stack painted beforehand).
//   bench_decoders jpeg FILE SCALE REPEAT
//   bench_decoders gif FILE REPEAT
// Prints one line: "fps=... cpu_s=... state=... work=... stack=...".
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "gif/gif.h"
#include "jpeg/jpeg.h"

namespace {

std::vector<uint8_t> file;
int repeat = 1, scale = 0;
long frames = 0;
double cpu = 0;
size_t state_bytes = 0, work_bytes = 0;
bool gif_mode = false;
std::vector<uint16_t> canvas; // where the caller puts the pixels
int canvas_w = 0;

double now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// JPEG: the input from memory, each block copied into the canvas.
size_t pos;
size_t jpeg_in(jpeg_dec_t *, uint8_t *buf, size_t n) {
    size_t left = file.size() - pos;
    n = n < left ? n : left;
    if (buf) {
        memcpy(buf, &file[pos], n);
    }
    pos += n;
    return n;
}
int jpeg_out(jpeg_dec_t *, void *px, jpeg_rect_t *r) {
    int w = r->right - r->left + 1;
    const uint16_t *p = (const uint16_t *)px;
    for (int y = r->top; y <= r->bottom; y++, p += w) {
        memcpy(&canvas[(size_t)y * canvas_w + r->left], p, (size_t)w * 2);
    }
    return 1;
}

// GIF: the file from memory, each line into the canvas.
int32_t gif_read(gif_file_t *f, uint8_t *buf, int32_t len) {
    int32_t left = (int32_t)file.size() - f->pos;
    len = len < left ? len : left;
    memcpy(buf, &file[(size_t)f->pos], (size_t)len);
    f->pos += len;
    return len;
}
int32_t gif_seek(gif_file_t *f, int32_t p) {
    f->pos = p;
    return p;
}
void gif_draw(gif_draw_t *d) {
    uint16_t *row = &canvas[(size_t)(d->y + d->line_y) * canvas_w + d->x];
    for (int i = 0; i < d->width; i++) {
        uint8_t p = d->pixels[i];
        if (!(d->has_transparency && p == d->transparent_index)) {
            row[i] = d->palette565[p];
        }
    }
}

gif_image_t gif; // kept off the measured stack, as the firmware keeps it in its object
jpeg_dec_t jd;
uint8_t work[JPEG_WORK_SIZE];

void *run(void *) {
    double t0 = now();
    if (gif_mode) {
        gif_begin(&gif, GIF_PALETTE_RGB565);
        if (!gif_open(&gif, nullptr, (int32_t)file.size(), gif_read, gif_seek, gif_draw)) {
            fprintf(stderr, "gif_open: %d\n", gif_get_last_error(&gif));
            exit(1);
        }
        canvas_w = gif_get_canvas_width(&gif);
        canvas.assign((size_t)canvas_w * gif_get_canvas_height(&gif), 0);
        gif_info_t info;
        gif_get_info(&gif, &info);
        t0 = now();
        for (int i = 0; i < repeat; i++) {
            for (int f = 0; f < info.frame_count; f++) {
                int32_t delay;
                if (gif_play_frame(&gif, &delay, nullptr) < 0) {
                    fprintf(stderr, "gif_play_frame: %d\n", gif_get_last_error(&gif));
                    exit(1);
                }
                frames++;
            }
        }
        state_bytes = sizeof(gif);
    } else {
        for (int i = 0; i < repeat; i++) {
            pos = 0;
            jpeg_result_t r = jpeg_prepare(&jd, jpeg_in, work, sizeof work, nullptr);
            if (r == JDR_OK && canvas.empty()) {
                canvas_w = (jd.width + (1 << scale) - 1) >> scale;
                canvas.assign((size_t)canvas_w * ((jd.height + (1 << scale) - 1) >> scale), 0);
            }
            if (r != JDR_OK || (r = jpeg_decomp(&jd, jpeg_out, (uint8_t)scale)) != JDR_OK) {
                fprintf(stderr, "jpeg: %d\n", r);
                exit(1);
            }
            frames++;
        }
        state_bytes = sizeof(jd);
        work_bytes = jd.pool_used;
    }
    cpu = now() - t0;
    return nullptr;
}

void *idle(void *) { return nullptr; }

// How deep fn's thread went into a painted stack, the thread's start included.
size_t stack_depth(void *(*fn)(void *)) {
    const size_t stack_size = 256 * 1024;
    uint8_t *stack = (uint8_t *)aligned_alloc(4096, stack_size);
    memset(stack, 0xa5, stack_size);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, stack_size);
    pthread_t t;
    pthread_create(&t, &attr, fn, nullptr);
    pthread_join(t, nullptr);
    size_t untouched = 0;
    while (untouched < stack_size && stack[untouched] == 0xa5) {
        untouched++;
    }
    free(stack);
    return stack_size - untouched;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: bench_decoders jpeg FILE SCALE REPEAT | gif FILE REPEAT\n");
        return 2;
    }
    gif_mode = strcmp(argv[1], "gif") == 0;
    FILE *f = fopen(argv[2], "rb");
    if (!f) {
        perror(argv[2]);
        return 1;
    }
    int c;
    while ((c = fgetc(f)) != EOF) {
        file.push_back((uint8_t)c);
    }
    fclose(f);
    if (gif_mode) {
        repeat = atoi(argv[3]);
    } else {
        scale = atoi(argv[3]);
        repeat = atoi(argv[4]);
    }
    size_t base = stack_depth(idle), depth = stack_depth(run);
    printf("fps=%.1f cpu_s=%.4f frames=%ld state=%zu work=%zu stack=%zu\n", frames / cpu, cpu, frames, state_bytes,
           work_bytes, depth - base);
    return 0;
}
