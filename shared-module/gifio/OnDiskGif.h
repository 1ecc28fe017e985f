// OnDiskGif: plays a GIF file from the drive into a Bitmap, frame by frame,
// through the GIF player of lib/gif, whose state lives inside this object.
#pragma once

#include <stdint.h>

#include "gif/gif.h"
#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"

typedef struct {
    ov_obj_base_t base;
    gif_image_t gif;
    ov_obj_t file;
    displayio_bitmap_t *bitmap; // null once deinitialised
    displayio_palette_t *palette; // null unless in palette mode
    int32_t duration, frame_count, min_delay, max_delay; // milliseconds
    int read_errno; // set by the read callback; raised once the player has stopped
    bool interrupted; // the read callback stopped the player for a pending exception
} gifio_ondiskgif_t;

extern const ov_obj_type_t gifio_ondiskgif_type;

void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t *self, ov_obj_t file, bool use_palette);
bool common_hal_gifio_ondiskgif_deinited(const gifio_ondiskgif_t *self);
void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t *self);
// Plays one frame; returns the delay before the next, in milliseconds.
uint32_t common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t *self, bool set_dirty);
