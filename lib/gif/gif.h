// A GIF87a/GIF89a player in fixed memory: the caller gives read and seek
// callbacks for the file and a draw callback that receives each decoded
// line of a frame; the decoder keeps all it needs (code table, palettes,
// one line, a read buffer) inside gif_image_t and allocates nothing.
//
// Calling pattern:
//   gif_begin(&img, GIF_PALETTE_RGB565);
//   gif_open(&img, handle, size, read, seek, draw)   -> header pass, 1 or 0
//   gif_get_info(&img, &info)                        -> walks every frame
//   gif_play_frame(&img, &delay_ms, user)            -> 1 more frames, 0 last, -1 error
//   gif_get_last_error(&img)
#pragma once

#include <stddef.h>
#include <stdint.h>

// Widest canvas the decoder plays: one line of indices is kept.
constexpr int GIF_MAX_WIDTH = 320;
constexpr int GIF_MAX_CODES = 4096;
constexpr int GIF_READ_BUFFER = 512;

enum gif_error_t : int {
    GIF_SUCCESS = 0,
    GIF_DECODE_ERROR = 1,
    GIF_TOO_WIDE = 2,
    GIF_INVALID_PARAMETER = 3,
    GIF_UNSUPPORTED_FEATURE = 4,
    GIF_FILE_NOT_OPEN = 5,
    GIF_EARLY_EOF = 6,
    GIF_EMPTY_FRAME = 7,
    GIF_BAD_FILE = 8,
    GIF_ERROR_MEMORY = 9,
    GIF_READ_ERROR = 10, // the read callback reported a failure
};

// Palette forms handed to the draw callback besides the 24-bit one.
enum gif_palette_kind_t : uint8_t {
    GIF_PALETTE_RGB565_BE = 0, // 16-bit colours with their bytes exchanged
    GIF_PALETTE_RGB565 = 1,    // 16-bit colours
    GIF_PALETTE_RGB888 = 2,    // only the 24-bit palette is kept current
};

struct gif_file_t {
    void *handle;
    int32_t size;
    int32_t pos; // the file position, kept by the callbacks
};

// Returns the bytes read (0 at the end), or -1 on a failure of the medium.
typedef int32_t (*gif_read_fn)(gif_file_t *file, uint8_t *buf, int32_t len);
// Returns the new position.
typedef int32_t (*gif_seek_fn)(gif_file_t *file, int32_t pos);

struct gif_draw_t {
    void *user;
    int x, y;          // the frame's top-left corner on the canvas
    int line_y;        // this line's row within the frame
    int width;         // pixels in this line (already cut at the canvas)
    const uint8_t *pixels; // colour indices
    const uint16_t *palette565; // 256 entries (when the kind is not RGB888)
    const uint8_t *palette888;  // 256 x (red, green, blue)
    bool has_transparency;
    uint8_t transparent_index;
    uint8_t background;
    bool background_fill; // a line of the background colour: the previous frame's area is cleared
};
typedef void (*gif_draw_fn)(gif_draw_t *draw);

struct gif_info_t {
    int32_t frame_count;
    int32_t duration_ms;
    int32_t min_delay_ms;
    int32_t max_delay_ms;
};

struct gif_image_t {
    gif_file_t file;
    gif_read_fn read;
    gif_seek_fn seek;
    gif_draw_fn draw;
    int error;
    uint8_t palette_kind;

    int canvas_width, canvas_height;
    uint8_t background;
    bool has_global;
    int32_t first_block; // file offset of the first block after the header
    int32_t next_block;  // where the next frame's blocks begin

    // The frame being played: control extension and descriptor.
    int frame_x, frame_y, frame_w, frame_h;
    bool interlaced;
    bool has_transparency;
    uint8_t transparent_index;
    uint8_t disposal;
    int32_t delay_ms;
    // The previous frame's area when it asked to be cleared to the background.
    bool clear_pending;
    int clear_x, clear_y, clear_w, clear_h;

    // Buffered input.
    uint8_t buf[GIF_READ_BUFFER];
    int32_t buf_start; // file offset of buf[0]
    int buf_len, buf_pos;

    uint8_t global888[256 * 3];
    uint8_t active888[256 * 3];
    uint16_t active565[256];

    // Code table: each entry is a prefix code and a last byte.
    uint16_t prefix[GIF_MAX_CODES];
    uint8_t suffix[GIF_MAX_CODES];
    uint8_t stack[GIF_MAX_CODES];
    uint8_t line[GIF_MAX_WIDTH];
};

void gif_begin(gif_image_t *img, uint8_t palette_kind);
// The header pass: signature, logical screen and global colour table.
// Returns 1, or 0 with the error (GIF_TOO_WIDE for a canvas wider than
// GIF_MAX_WIDTH).
int gif_open(gif_image_t *img, void *handle, int32_t size, gif_read_fn read, gif_seek_fn seek, gif_draw_fn draw);
// Walks every block after the header; the play position is kept. Returns 1
// or 0 on a damaged file.
int gif_get_info(gif_image_t *img, gif_info_t *info);
// Decodes the next frame (drawing it line by line) and gives its delay.
// Returns 1 when more frames follow, 0 when this was the last (the next call
// starts again with the first), -1 on an error (gif_get_last_error).
int gif_play_frame(gif_image_t *img, int32_t *delay_ms, void *user);
// Back to the first frame.
void gif_reset(gif_image_t *img);
int gif_get_last_error(const gif_image_t *img);
int gif_get_canvas_width(const gif_image_t *img);
int gif_get_canvas_height(const gif_image_t *img);
